/*
 * Keeps the constant tables that tie the main window's toolbars, menus and size entries to icon
 * names and pixel sizes, and answers lookups on them. A caller turns a toolbar and a visible text
 * into an icon name, then joins that name with accent, hover and dark state into a resource path.
 * The name lists are derived from the same tables, so a new row reaches them without further
 * edits. The tables are built on first use and never change afterwards; no call has to come before
 * another.
 */
#include "action_icons.h"

namespace actionicons {

const std::vector<ToolbarAction>& toolbarActions()
{
    // Toolbar and text together act as the lookup key, and the first matching row wins, so a text
    // must stay unique within its toolbar. It must also equal the text the caller passes, letter
    // for letter.
    static const std::vector<ToolbarAction> rows = {
        {"mainToolBar", "actionLoad", "Open", "open"},
        {"mainToolBar", "actionSave", "Save", "save"},
        {"mainToolBar", "actionSave_as", "Save as", "saveas"},
        {"mainToolBar", "actionExport_graphic", "Graphic", "export"},
        {"generateToolBar", "actionTest_action", "Unit cell", "cell"},
        {"generateToolBar", "actionBonds", "Bonds", "bonds"},
        {"generateToolBar", "actionReflection_list", "Reflection list", "list"},
        {"generateToolBar", "actionIntensity_map", "Intensity map", "intmap"},
        {"generateToolBar", "actionPowder_pattern", "Powder pattern", "powder"},
        {"generateToolBar", "actionMagnetization_density_map", "Magnetization density map", "magmap"},
        {"generateToolBar", "actionIrreps", "Irreducible representations", "irreps"},
        {"structureToolBar", "actionScale", "Scale factor", "scale"},
        {"structureToolBar", "actionExtinction", "Extinction", "extinction"},
        {"structureToolBar", "actionMagnetic_domains", "Phases, domains and twins", "domains"},
        {"structureToolBar", "actionBasis_vectors", "Basis vectors", "bvs"},
        {"geometryToolBar", "actionInstrument", "Instrument", "instrument"},
        {"geometryToolBar", "actionOrientation_matrix", "Orientation matrix", "UB"},
        {"formFactorToolBar", "actionView_list", "View list", "magff"},
        {"formFactorToolBar", "actionManage_user_defined", "Manage user-defined", "usermagff"},
        {"formFactorToolBar", "actionMultipoles", "Form factor models", "multipoles"},
        {"toolsToolBar", "actionSample_info", "Sample info", "sample"},
        {"toolsToolBar", "actionSpace_group_tables", "Space group tables", "tables"},
        {"toolsToolBar", "actionMulti_q_structure", "Multi-q structure", "multiq"},
        {"toolsToolBar", "actionSpin_correlations", "Spin correlations", "spincorr"},
        {"toolsToolBar", "actionPattern_editor", "Pattern editor", "patternEditor"},
        {"toolsToolBar", "actionGuides_to_the_eye", "Guides to the eye", "gtte"},
        {"toolsToolBar", "actionPhase_transitions", "Phase transitions", "transition"},
        {"toolsToolBar", "actionCrystal_calculator", "Crystal calculator", "crystalCalculator"},
        {"otherToolBar", "actionFit", "Fit", "fit"},
        {"otherToolBar", "actionBatch_fit", "Batch fit", "batchfit"},
        {"otherToolBar", "actionSettings", "Settings", "settings"},
        {"otherToolBar", "actionManual", "Manual", "manual"},
    };
    return rows;
}

const QStringList& toolBarNames()
{
    // Spelled exactly as in the first column of the toolbar table; a name that differs would find
    // no row there.
    static const QStringList names = {"mainToolBar",       "generateToolBar", "structureToolBar", "geometryToolBar",
                                      "formFactorToolBar", "toolsToolBar",    "otherToolBar"};
    return names;
}

const std::vector<FixedIcon>& fixedIcons()
{
    // Several objects may share a picture: "export" stands here three times and once more in the
    // toolbar table.
    static const std::vector<FixedIcon> rows = {
        {"menuDataconverter", "converter"}, {"menuLaTeX_export", "tex"}, {"menuOpen_recent", "openrecent"},
        {"menuExport", "export"},           {"actionCif", "export"},     {"actionMcif", "export"},
    };
    return rows;
}

const std::vector<IconSizeEntry>& iconSizeEntries()
{
    static const std::vector<IconSizeEntry> rows = {
        {"actionxsmall", 16}, {"actionsmall", 24}, {"actionmedium", 32}, {"actionlarge", 40}, {"actionxlarge", 48}};
    return rows;
}

QSize iconSizeInEffect(const std::vector<bool>& checked)
{
    const auto& rows = iconSizeEntries();
    // Both lengths bound the loop, so a shorter or longer list of flags is harmless. With {false,
    // true, true} the second entry wins and the result is 24 x 24.
    for (size_t i = 0; i < rows.size() && i < checked.size(); ++i)
        if (checked[i]) return QSize(rows[i].pixels, rows[i].pixels);
    return QSize();
}

bool hasDarkVariants(const QString& accent)
{
    // The comparison is exact and case-sensitive; an unknown accent counts as having no dark
    // pictures.
    return accent == QLatin1String("Purple") || accent == QLatin1String("Red") || accent == QLatin1String("Yellow");
}

QString iconPath(const QString& accent, const QString& name, bool hover, bool dark)
{
    QString path = QStringLiteral(":/resources/icons/") + accent + QStringLiteral("/icon_") + name;
    if (hover) path += QStringLiteral("_hover");
    // "_dark" comes after "_hover": Red, "save", hover and dark give
    // ":/resources/icons/Red/icon_save_hover_dark.png", while Blue gives
    // ":/resources/icons/Blue/icon_save_hover.png".
    if (dark && hasDarkVariants(accent)) path += QStringLiteral("_dark");
    return path + QStringLiteral(".png");
}

QString iconNameForText(const QString& toolBar, const QString& text)
{
    for (const ToolbarAction& row : toolbarActions()) {
        if (toolBar != QLatin1String(row.toolBar)) continue;
        const bool domains = QLatin1String(row.action) == QLatin1String("actionMagnetic_domains");
        // The first letter is left out because the search is case-sensitive: both "Domains and
        // twins" and "Phases, domains and twins" match. Other rows need the whole text, which
        // keeps "Save" apart from "Save as".
        if (domains ? text.contains(QLatin1String("omains and twins")) : text == QLatin1String(row.text))
            return QLatin1String(row.icon);
    }
    return QString();
}

QStringList allIconNames()
{
    // Toolbar names come first, then the fixed ones not yet listed: "export" is skipped, while
    // "converter", "tex" and "openrecent" are added.
    QStringList names = hoverIconNames();
    for (const FixedIcon& row : fixedIcons())
        if (!names.contains(QLatin1String(row.icon))) names << QLatin1String(row.icon);
    return names;
}

QStringList hoverIconNames()
{
    QStringList names;
    for (const ToolbarAction& row : toolbarActions())
        if (!names.contains(QLatin1String(row.icon))) names << QLatin1String(row.icon);
    return names;
}

} // namespace actionicons
