#pragma once

#include <memory>
#include <utility>

// A value the atoms generated from one site hold in common. Copies share one record, so a cell of a million
// atoms keeps one form-factor model per site instead of one per atom; the copies still behave as values:
// a record is read as a const T, and edit() first gives the holder a record of its own when it shares one,
// so a change never reaches the other copies.
template <class T>
class Shared
{
public:
    Shared(const T& value) : p_(std::make_shared<T>(value)) {}
    Shared(T&& value) : p_(std::make_shared<T>(std::move(value))) {}
    // A move shares as a copy does: a moved-from atom still reads its values.
    Shared(const Shared&) = default;
    Shared& operator=(const Shared&) = default;
    ~Shared() = default;

    Shared& operator=(const T& value)
    {
        if (p_.use_count() == 1)
            *p_ = value;
        else
            p_ = std::make_shared<T>(value);
        return *this;
    }

    const T& operator*() const { return *p_; }
    const T* operator->() const { return p_.get(); }
    operator const T&() const { return *p_; }
    const T& get() const { return *p_; }

    // Element reads of matrix-like values: holder(i), holder(i, j), holder[i].
    template <class... A>
    decltype(auto) operator()(A&&... a) const
    {
        return (*static_cast<const T*>(p_.get()))(std::forward<A>(a)...);
    }
    template <class A>
    decltype(auto) operator[](A&& a) const
    {
        return (*static_cast<const T*>(p_.get()))[std::forward<A>(a)];
    }

    T& edit()
    {
        if (p_.use_count() != 1) p_ = std::make_shared<T>(*p_);
        return *p_;
    }

    // True when both read the same record (no comparison of the values).
    bool sharesWith(const Shared& other) const { return p_ == other.p_; }

private:
    std::shared_ptr<T> p_;
};
