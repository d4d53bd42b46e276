#pragma once

#include <QObject>
#include <vector>

// What one edit of the model changed, as the windows that show the model are told of it.
struct ModelChange
{
    enum Part : unsigned {
        PhaseList = 1u << 0,    // phases added or deleted
        PhaseContent = 1u << 1, // the phases of `phases` (cell, sites, spins, group, ...)
        ShownPhase = 1u << 2,   // the panels show another phase, or the shown one again
        Orientation = 1u << 3,  // instrument (wavelength included), orientation matrix or vertical axis
        FitResults = 1u << 4,
        Preferences = 1u << 5,
        UserElements = 1u << 6,
    };
    unsigned parts = 0;
    std::vector<int> phases; // 0-based, sorted, each once

    bool has(Part p) const { return (parts & p) != 0; }
    bool empty() const { return parts == 0; }
    // Whether the phase at `index` may look different now: its contents changed, or the list it is in.
    bool touchesPhase(int index) const;
    void merge(const ModelChange& other);

    static ModelChange ofPhases(std::vector<int> indices);
    static ModelChange of(unsigned parts);
};

// The one "the model changed" signal. The owner of the model announces each change; inside a Batch the
// announcements are merged and sent once when the outermost Batch ends, so one edit gives one signal
// however many steps it took.
class ModelNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void announce(const ModelChange& change);

    class Batch
    {
    public:
        explicit Batch(ModelNotifier& n) : notifier(n) { ++notifier.depth; }
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        ModelNotifier& notifier;
    };

signals:
    void changed(const ModelChange& change);

private:
    int depth = 0;
    ModelChange pending;
};
