#pragma once

// Reading of CIF and magnetic CIF files into a plain record (readCif), checked completely before any
// model is touched, and the phase built from that record (buildPhase), which the sample-file loading
// hands to the main window.
//
// Units of the record are the core's: displacement parameters as B (Å²) and as the tensor beta of
// exp(-h^T beta h); moments in Bohr magnetons along a/|a|, b/|b|, c/|c| (the mCIF "crystalaxis" frame).

#include <Eigen/Core>
#include <QByteArray>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "symmetry/symmetry_operator.h"

class Element;
class MagMode;
class MagneticSpaceGroups;
class MagneticSuperSpaceGroups;

namespace cif {

// The texts of a site's type; the sites of one type (and moment) share one record.
struct SiteType : QSharedData
{
    QString typeSymbol;  // as written; empty without a type column
    QString ownSymbol;   // the element with the file's own charge ("Te1+", "Gd"); empty without a type column
    QString elementKey;  // element-table key of the nuclear entry ("FE", "O", "FE3")
    QString magneticKey; // "MFE3" for a site with a moment, else empty
};

struct Site
{
    Eigen::Vector3d position = Eigen::Vector3d::Zero(); // brought into [0, 1)
    double occupancy = 1.0;
    double B = 0.0; // isotropic or equivalent isotropic, Å²
    int line = 0;
    bool aniso = false;
    bool hasMoment = false;

    // _atom_site_label (or the type symbol when the loop has no label). A label of up to 17 bytes in
    // UTF-8 (nearly every label) is held in the record itself, a longer one beside it.
    QString label() const
    {
        const std::string_view l = labelUtf8();
        return QString::fromUtf8(l.data(), int(l.size()));
    }
    std::string_view labelUtf8() const
    {
        if (labelSize_ != kLongLabel) return std::string_view(label_, labelSize_);
        const QByteArray& l = extras_.p->longLabel;
        return std::string_view(l.constData(), std::size_t(l.size()));
    }
    void setLabel(const QString& label)
    {
        const QByteArray utf8 = label.toUtf8();
        setLabelUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
    void setLabelUtf8(std::string_view utf8)
    {
        if (utf8.size() <= sizeof(label_)) {
            std::copy(utf8.begin(), utf8.end(), label_);
            labelSize_ = static_cast<unsigned char>(utf8.size());
            if (extras_.p) extras_.p->longLabel.clear();
        } else {
            extras().longLabel = QByteArray(utf8.data(), int(utf8.size()));
            labelSize_ = kLongLabel;
        }
    }

    const QString& typeSymbol() const { return type_ ? type_->typeSymbol : noText(); }
    const QString& ownSymbol() const { return type_ ? type_->ownSymbol : noText(); }
    const QString& elementKey() const { return type_ ? type_->elementKey : noText(); }
    const QString& magneticKey() const { return type_ ? type_->magneticKey : noText(); }
    // Each of these gives the site a type record of its own (the others' stay as they were).
    void setTypeSymbol(const QString& t) { type().typeSymbol = t; }
    void setOwnSymbol(const QString& t) { type().ownSymbol = t; }
    void setElementKey(const QString& t) { type().elementKey = t; }
    void setMagneticKey(const QString& t) { type().magneticKey = t; }
    // The record of the type texts, to share it with other sites.
    const QSharedDataPointer<SiteType>& sharedType() const { return type_; }
    void setSharedType(const QSharedDataPointer<SiteType>& t) { type_ = t; }

    // The tensor beta of an anisotropic site and the moment of a magnetic one, zero for the others. They
    // are held apart, for the sites that have them: most sites of a large file have neither, and the two
    // would more than double the record.
    Eigen::Matrix3d beta() const { return extras_.p ? extras_.p->beta : Eigen::Matrix3d::Zero(); }
    Eigen::Vector3d moment() const { return extras_.p ? extras_.p->moment : Eigen::Vector3d::Zero(); }
    void setBeta(const Eigen::Matrix3d& beta) { extras().beta = beta; }
    void setMoment(const Eigen::Vector3d& moment) { extras().moment = moment; }

private:
    static const QString& noText()
    {
        static const QString none;
        return none;
    }
    SiteType& type()
    {
        if (!type_) type_ = new SiteType;
        return *type_.data(); // a shared record is copied first
    }
    struct Extras
    {
        Eigen::Matrix3d beta = Eigen::Matrix3d::Zero();
        Eigen::Vector3d moment = Eigen::Vector3d::Zero();
        QByteArray longLabel; // UTF-8
    };
    // A copy of a site gets extras of its own.
    struct Held
    {
        Held() = default;
        Held(const Held& o) : p(o.p ? std::make_unique<Extras>(*o.p) : nullptr) {}
        Held& operator=(const Held& o)
        {
            p = o.p ? std::make_unique<Extras>(*o.p) : nullptr;
            return *this;
        }
        Held(Held&&) noexcept = default;
        Held& operator=(Held&&) noexcept = default;
        ~Held() = default;
        std::unique_ptr<Extras> p;
    };
    Extras& extras()
    {
        if (!extras_.p) extras_.p = std::make_unique<Extras>();
        return *extras_.p;
    }
    static constexpr unsigned char kLongLabel = 255;
    char label_[17] = {};
    unsigned char labelSize_ = 0; // bytes of label_ in use, or kLongLabel
    QSharedDataPointer<SiteType> type_;
    Held extras_;
};

struct Structure
{
    QString blockName;
    double a = 0, b = 0, c = 0, alpha = 0, beta = 0, gamma = 0;
    QString symbol; // Hermann-Mauguin symbol as written (parent group for magnetic files)
    int itNumber = 0;
    QString spaceGroupKey; // core table key of the nuclear group of the file's cell; empty when the
                           // cell is a magnetic supercell with no listed nuclear group
    std::vector<Symmetry_operator> operations; // listed symops (magnetic ones with their time reversal)
    std::vector<Symmetry_operator> centrings;  // magnetic centrings, identity rotation
    QString operationsItem;                    // tag and line of the loop the operations came from
    int operationsLine = 0;
    bool magnetic = false;                     // the file gives moments
    QString bnsNumber;                         // unquoted ("194.271")
    QString bnsName;
    QString bnsTransform; // "a,b,c;0,0,0" as written, without quotes
    QString parentTransform;
    QString childTransform;
    QString ssgNumber;
    QStringList ssgTransforms; // rows of the superspace transforms loop
    QStringList ssgSources;
    QString ssgName;
    int ssgOperationCount = 0; // rows of the superspace operation loop (its group is read by number)
    QString ssgOperationItem;
    int ssgOperationLine = 0;
    bool hasK = false;
    Eigen::Vector3d k = Eigen::Vector3d::Zero(); // first propagation vector, reciprocal-lattice units
    double wavelength = 0.0;
    QString radiation; // "neutron", "xray" or empty
    std::vector<Site> sites;
    QStringList warnings; // what was mended or guessed, one text each
};

// Reads the first data block that holds a cell (a later block never leaks into it) and checks every
// value: cell lengths and angles present, numeric and forming a cell; coordinates numeric; occupancy, B,
// moment components and the propagation vector in the ranges the panels hold (settingranges); aniso and
// moment rows paired with sites by label; operations well formed; a known space group (by symbol and
// setting, IT number or operations). False with "line N: ..." in *why on the first fault, N the line of
// the value at fault (of the block where no value is); out is then
// unspecified. A site whose type names no element is kept with an empty element key (it scatters
// nothing), and a warning names it; one that carries a moment is refused.
bool readCif(const QByteArray& bytes, Structure& out, QString* why);

// Element-table key of a type symbol ("Fe3+", "O2-", "Fe0+") or, without a type column, of a site label
// ("C1", "H2A", "Fe1"): letters are matched case-blind, the two-letter symbol first ("CA1" is calcium,
// "FE1" iron), one letter when a second letter that is no symbol follows it ("OW1" oxygen); the charge of
// a type symbol selects the ion entry; a label's digits are serial numbers. Empty when no element fits,
// also for a word of three or more letters whose first two are no symbol ("Wat", "Oxy2"). *charge gets
// the signed charge of a type symbol (0 when none).
QString elementKeyOf(const QString& text, bool typeSymbol, int* charge = nullptr);
// Key of the magnetic form factor of an element and charge ("MFE3"); without a charge (or when that
// ion has none) the first of the charges 2, 3, 4, 5, 1, 0 that has one, with a warning. Empty when the
// element has no magnetic entry.
QString magneticKeyOf(const QString& elementKey, int charge, bool chargeKnown, QString* warning);

struct Tables
{
    MagneticSpaceGroups* magneticSpaceGroups = nullptr;
    MagneticSuperSpaceGroups* magneticSuperSpaceGroups = nullptr;
    const std::map<std::string, Element>* userElements = nullptr;
};

// Asks which of the given setting conventions a superspace file uses; false when the user cancels.
using SettingChoice = std::function<bool(const QStringList& items, QString* chosen)>;

// A new phase from a checked record: cell, space group, sites with their element data, ADPs and, for a
// magnetic file, the magnetic space group (BNS number or the group its operations match), the
// superspace group (asking `choose`), or else the operator table of the listed operations, with the
// moments; the nuclear and magnetic cells are generated. Nullptr and a reason when a group is not in
// the tables or the choice is cancelled.
// *notes (optional) gets what the building chose, e.g. whether the magnetic cell comes from the table's
// group or from the file's own operations and centrings.
std::unique_ptr<MagMode> buildPhase(const Structure& s, const Tables& tables, const SettingChoice& choose,
                                    QString* why, QStringList* notes = nullptr);

} // namespace cif
