// Every writer of the program on a disk that takes no more bytes (a full tmpfs where the test may mount
// one, and a file-size limit): the old file keeps its bytes, no temporary file is left, the caller hears
// the system's reason, and File > Save and Save as say so and leave the model marked unsaved.
#include "samplefile_fixture.h"
#include "structure_fixture.h"

#include "app/formfactors/ff_curves.h"
#include "batch/batch_export.h"
#include "files/filewrite.h"
#include "fit/datasets/savefile.h"
#include "fit/pattern_panel_calc.h"
#include "formats/cif_export.h"
#include "formats/samplefile.h"
#include "tests/core/files/full_disk.h"
#include "tools/maps/reflist_export.h"
#include "tools/powder/patterneditor_calc.h"
#include "tools/sample/crystal_frames.h"
#include "tools/spincorr/spincorr_export.h"
#include "widget_test_support.h"
#include "widgets/graphic_export.h"
#include "widgets/plot_pdf.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace {

using fulldisk::bytesOf;
using fulldisk::put;

// A table of some kilobytes, below the 16 KiB a buffered write keeps back.
QByteArray table(int rows = 200)
{
    QByteArray out = "# x  y  sigma\n";
    for (int i = 0; i < rows; ++i)
        out += QByteArray::number(0.1 * i, 'f', 4) + "  " + QByteArray::number(1000.0 / (i + 1), 'f', 4) + "  1.5\n";
    return out;
}

// A picture whose PNG takes a few kilobytes (noise does not compress).
QImage noise()
{
    QImage image(40, 40, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, seed >> 8);
        }
    return image;
}

class FullDisk : public ::testing::Test
{
protected:
    FullDisk()
    {
        m().askFileName = [this](const QString&, const QString&, const QString&, bool) { return answer; };
    }
    MainWindowUnderTest& m() { return w.window(); }
    QAction* action(const char* name) { return m().findChild<QAction*>(QLatin1String(name)); }
    QStringList trigger(const char* name, const QString& file)
    {
        answer = file;
        return texts(boxesShownBy([this, name] { action(name)->trigger(); }));
    }
    // A change applied, so the model is marked unsaved.
    void change()
    {
        w.number("cell_a")->setValue(w.number("cell_a")->value() + 0.01);
        ASSERT_TRUE(w.apply().isEmpty());
        ASSERT_TRUE(m().modified);
    }

    StructureWindow w;
    QString answer;
};

struct Writer
{
    const char* name;
    // Runs before the disk is full (the window's file saved once, say); may leave the old file itself.
    std::function<void(const QString& path)> prepare;
    // The write; false with the reason (for a window, what its message box said).
    std::function<bool(const QString& path, QString* why)> write;
    bool systemReason; // the reason is the system's own (a PDF is drawn elsewhere first)
    bool namesFile = true; // the reason names the file (the shared writer gives the system's reason alone)
    bool window = false; // a command of the main window: the model's unsaved mark and file name are checked
};

TEST_F(FullDisk, EveryWriterKeepsTheOldFileAndSaysWhy)
{
    w.typeBccIron();
    ASSERT_TRUE(w.apply().isEmpty());
    const auto noPrepare = [](const QString&) {};
    // The main window's commands: what its message boxes said, one box on a failure.
    const auto saveThroughWindow = [this](const char* command, const QString& path, QString* why) {
        const QStringList shown = trigger(command, path);
        *why = shown.join('|');
        return shown.isEmpty();
    };
    QCustomPlot plot;
    plot.resize(300, 200);
    plot.addGraph()->setData(QVector<double>{0, 1, 2, 3}, QVector<double>{1, 3, 2, 4});
    plot.rescaleAxes();

    const Writer writers[] = {
        {"the shared writer", noPrepare,
         [](const QString& p, QString* why) { return filewrite::replace(p, table(), why); }, true, false},
        {"File > Save",
         [this](const QString& p) {
             ASSERT_TRUE(trigger("actionSave_as", p).isEmpty());
             change();
         },
         [&](const QString& p, QString* why) { return saveThroughWindow("actionSave", p, why); }, true, true, true},
        {"File > Save as over another file",
         [this](const QString& p) {
             ASSERT_TRUE(put(p, table(50)));
             change();
         },
         [&](const QString& p, QString* why) { return saveThroughWindow("actionSave_as", p, why); }, true, true, true},
        {"the sample file", noPrepare,
         [](const QString& p, QString* why) {
             const SampleFileResult r = saveSampleFile(samplefile_fixture::fullModel(), p);
             *why = r.message;
             return r.ok;
         },
         true},
        {"datasets::saveBytes", noPrepare,
         [](const QString& p, QString* why) { return datasets::saveBytes(p, table(), why); }, true},
        {"CIF export", noPrepare,
         [](const QString& p, QString* why) { return cif::saveText(p, QString::fromUtf8(table()), why); }, true},
        {"batch table", noPrepare,
         [](const QString& p, QString* why) {
             batchfit::ParameterTable t;
             t.xLabel = QStringLiteral("T");
             t.names << QStringLiteral("a");
             t.y.resize(1);
             t.errors.resize(1);
             for (int i = 0; i < 100; ++i) {
                 t.x << i;
                 t.y[0] << 5.0 + 1e-3 * i;
                 t.errors[0] << 1e-4;
             }
             return batchfit::writeAsciiTable(p, t, why);
         },
         true},
        {"fit pattern text", noPrepare,
         [](const QString& p, QString* why) { return patternpanel::writeText(p, QString::fromUtf8(table()), why); },
         true},
        {"form-factor curves", noPrepare,
         [](const QString& p, QString* why) { return ffcurves::writeText(p, QString::fromUtf8(table()), why); },
         true},
        {"frame index", noPrepare,
         [](const QString& p, QString* why) { return crystalframes::writeIndex(p, table(), why); }, true},
        {"pattern editor", noPrepare,
         [](const QString& p, QString* why) { return patternedit::writeTextFile(p, QString::fromUtf8(table()), why); },
         true},
        {"reflection list", noPrepare,
         [](const QString& p, QString* why) { return reflist::writeFile(p, table(), why); }, true},
        {"spin correlations", noPrepare,
         [](const QString& p, QString* why) { return spincorr::saveWhole(p, table(), why); }, true},
        {"PNG picture", noPrepare,
         [](const QString& p, QString* why) { return graphicexport::savePng(noise(), p, why); }, true},
        {"PDF plot", noPrepare,
         [&plot](const QString& p, QString* why) { return plotpdf::save(plot, p, 300, 200, QCP::epAllowCosmetic, why); },
         false},
    };
    for (const fulldisk::Kind kind : fulldisk::kinds()) {
        SCOPED_TRACE(fulldisk::name(kind));
        for (const Writer& writer : writers) {
            SCOPED_TRACE(writer.name);
            fulldisk::Disk disk(kind);
            ASSERT_TRUE(disk.ready());
            const QString path = disk.path(QStringLiteral("kept.xml"));
            writer.prepare(path);
            if (!QFile::exists(path)) {
                ASSERT_TRUE(put(path, table(50)));
            }
            const QByteArray old = bytesOf(path);
            ASSERT_GT(old.size(), 200);
            const QString fileBefore = m().sampleFileName;
            QString why;
            disk.fill();
            const bool written = writer.write(path, &why);
            disk.unfill();
            EXPECT_FALSE(written);
            if (writer.namesFile) {
                EXPECT_TRUE(why.contains(QLatin1String("kept.xml"))) << why.toStdString();
            }
            if (writer.systemReason) {
                EXPECT_TRUE(fulldisk::isDiskReason(why)) << why.toStdString();
            }
            EXPECT_EQ(bytesOf(path), old);
            EXPECT_EQ(disk.files(), QStringList{QStringLiteral("kept.xml")}); // nor a temporary file
            if (writer.window) {
                EXPECT_FALSE(why.contains(QLatin1Char('|'))) << "one message: " << why.toStdString();
                EXPECT_TRUE(m().modified);
                EXPECT_EQ(m().sampleFileName, fileBefore);
            }
            // With room the same write goes through.
            EXPECT_TRUE(writer.write(path, &why)) << why.toStdString();
            EXPECT_NE(bytesOf(path), old);
            if (writer.window) {
                EXPECT_FALSE(m().modified);
                EXPECT_EQ(m().sampleFileName, path);
            }
        }
    }
}

} // namespace
