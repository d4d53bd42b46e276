#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

class MagMode;

// A read-only look at a list of phases: what the document hands to everyone outside its edit call. It
// refers to the list itself (not a copy), so it follows the list as edits add or remove phases, like a
// reference to the vector would; it allocates nothing, and indexing costs one branch. Its elements are
// `const MagMode*`: a reader cannot write a phase through it.
class PhaseView
{
    // The list looked at: at most one is set.
    struct Source
    {
        const std::vector<std::unique_ptr<MagMode>>* owned = nullptr;
        const std::vector<MagMode*>* pointers = nullptr;
        const std::vector<const MagMode*>* constPointers = nullptr;
        const MagMode* const* listed = nullptr; // a braced list's elements
        std::size_t listedCount = 0;

        std::size_t size() const
        {
            return owned           ? owned->size()
                   : pointers      ? pointers->size()
                   : constPointers ? constPointers->size()
                                   : listedCount;
        }
        const MagMode* at(std::size_t i) const
        {
            return owned           ? (*owned)[i].get()
                   : pointers      ? (*pointers)[i]
                   : constPointers ? (*constPointers)[i]
                                   : listed[i];
        }
    };

public:
    using value_type = const MagMode*;
    using size_type = std::size_t;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = const MagMode*;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = value_type; // elements are handed out by value

        const_iterator() = default;
        const_iterator(const Source& s, std::size_t i) : list(s), at(i) {}
        value_type operator*() const { return list.at(at); }
        value_type operator[](difference_type n) const
        {
            return list.at(std::size_t(difference_type(at) + n));
        }
        const_iterator& operator++() { return ++at, *this; }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++at;
            return old;
        }
        const_iterator& operator--() { return --at, *this; }
        const_iterator operator--(int)
        {
            const_iterator old = *this;
            --at;
            return old;
        }
        const_iterator& operator+=(difference_type n)
        {
            at = std::size_t(difference_type(at) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return difference_type(a.at) - difference_type(b.at);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at == b.at; }
        friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.at != b.at; }
        friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.at < b.at; }
        friend bool operator>(const const_iterator& a, const const_iterator& b) { return a.at > b.at; }
        friend bool operator<=(const const_iterator& a, const const_iterator& b) { return a.at <= b.at; }
        friend bool operator>=(const const_iterator& a, const const_iterator& b) { return a.at >= b.at; }

    private:
        // A copy of the view's source, so an iterator stays good after a temporary view is gone.
        Source list;
        std::size_t at = 0;
    };
    using iterator = const_iterator;

    // The document's own list, and the lists of copies or pointers the windows and the core keep. Like a
    // string view, it must not outlive the list (a temporary list is good for the call it is passed to).
    PhaseView(const std::vector<std::unique_ptr<MagMode>>& owned) { list.owned = &owned; }
    PhaseView(const std::vector<MagMode*>& pointers) { list.pointers = &pointers; }
    PhaseView(const std::vector<const MagMode*>& constPointers) { list.constPointers = &constPointers; }
    // A braced list of phases, `{}` included, as an argument: good for the call it is passed to only.
    PhaseView(std::initializer_list<const MagMode*> phases)
    {
        list.listed = phases.begin();
        list.listedCount = phases.size();
    }

    std::size_t size() const { return list.size(); }
    bool empty() const { return size() == 0; }
    const MagMode* operator[](std::size_t i) const { return list.at(i); }
    const MagMode* front() const { return (*this)[0]; }
    const MagMode* back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {list, 0}; }
    const_iterator end() const { return {list, size()}; }

    // The index of `phase` in the list, or -1.
    int indexOf(const MagMode* phase) const
    {
        for (std::size_t i = 0; i < size(); ++i)
            if ((*this)[i] == phase) return int(i);
        return -1;
    }
    // The pointers as a list of their own, for code that keeps them beyond the view.
    std::vector<const MagMode*> toVector() const { return {begin(), end()}; }

private:
    Source list;
};

// A powder pattern's list of phases (not owned). Reading it yields `const MagMode*`, so a pattern handed out
// read-only hands out its phases read-only too; the holder of a working copy (the fit, the reflection and
// intensity passes) takes the pointers writable through writable().
class PatternPhases
{
public:
    using value_type = const MagMode*;
    using const_iterator = const MagMode* const*;
    using iterator = const_iterator;

    PatternPhases() = default;
    PatternPhases(std::vector<MagMode*> phases) : list(std::move(phases)) {}
    PatternPhases(std::initializer_list<MagMode*> phases) : list(phases) {}

    std::size_t size() const { return list.size(); }
    bool empty() const { return list.empty(); }
    const MagMode* operator[](std::size_t i) const { return list[i]; }
    const MagMode* front() const { return list.front(); }
    const MagMode* back() const { return list.back(); }
    const_iterator begin() const { return list.data(); }
    const_iterator end() const { return list.data() + list.size(); }
    operator PhaseView() const { return list; }
    void clear() { list.clear(); }
    void push_back(MagMode* phase) { list.push_back(phase); }

    std::vector<MagMode*>& writable() { return list; }

private:
    std::vector<MagMode*> list;
};

// A read-only look at a list of records held by pointer: its elements are `const T*`. Like PhaseView it
// refers to the list itself and must not outlive it.
template <class T> class ConstPointers
{
public:
    using value_type = const T*;
    using const_iterator = const T* const*;
    using iterator = const_iterator;

    ConstPointers(const std::vector<T*>& pointers) : list(&pointers) {}

    std::size_t size() const { return list->size(); }
    bool empty() const { return list->empty(); }
    const T* operator[](std::size_t i) const { return (*list)[i]; }
    const T* front() const { return list->front(); }
    const T* back() const { return list->back(); }
    const_iterator begin() const { return list->data(); }
    const_iterator end() const { return list->data() + list->size(); }

private:
    const std::vector<T*>* list;
};
