/*
 * Keeps a growable array behind a single pointer. One heap block starts with a small header, and
 * the items follow at a fixed offset that is the same for every block of a given T. A null pointer
 * means no items and no room, so the size, capacity and data calls test it first. Adding to a full
 * vector goes through Grow and reserve, which move the items to a bigger block and free the old
 * one, so earlier pointers to items go stale. Assignment comes down to building a temporary and
 * swapping the pointer.
 */
#pragma once
// A vector of one word: its length and room live in the block with its
// items, so that a sheet's million rows each cost a pointer where a
// std::vector costs three. An empty one holds no block. The items stay
// where they are when the vector itself moves (a row moved among rows).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform::sheet {

template <class T>
class RowVector {
    struct Head {
        uint32_t Size, Room;
    };
    // Plain operator new aligns for ordinary types only; the items of a stricter type would be
    // misplaced.
    static_assert(alignof(T) <= alignof(std::max_align_t));
    // The header's 8 bytes rounded up to T's alignment: 8 when that is 8, (8 + 15) / 16 * 16 = 16
    // when it is 16.
    static constexpr size_t kItems = (sizeof(Head) + alignof(T) - 1) / alignof(T) * alignof(T);
    static constexpr size_t kMost = std::numeric_limits<uint32_t>::max();

public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    RowVector() = default;
    RowVector(const RowVector& o) {
        if (o.empty()) return;
        // Asks for the source's size, not its room, so a copy carries no slack.
        reserve(o.size());
        std::uninitialized_copy(o.begin(), o.end(), Items());
        H_->Size = uint32_t(o.size());
    }
    RowVector(RowVector&& o) noexcept : H_(std::exchange(o.H_, nullptr)) {}
    RowVector(std::initializer_list<T> items) {
        if (items.size() == 0) return;
        reserve(items.size());
        std::uninitialized_copy(items.begin(), items.end(), Items());
        H_->Size = uint32_t(items.size());
    }
    RowVector& operator=(const RowVector& o) {
        // The copy is complete before anything here changes, so one that throws leaves this vector
        // as it was. The temporary then takes the old block away.
        if (this != &o) RowVector(o).swap(*this);
        return *this;
    }
    RowVector& operator=(RowVector&& o) noexcept {
        // Also right for self-assignment: the temporary takes the block, and the swap gives it
        // back.
        RowVector(std::move(o)).swap(*this);
        return *this;
    }
    ~RowVector() { Free(); }
    void swap(RowVector& o) noexcept { std::swap(H_, o.H_); }
    friend void swap(RowVector& a, RowVector& b) noexcept { a.swap(b); }

    size_t size() const { return H_ ? H_->Size : 0; }
    size_t capacity() const { return H_ ? H_->Room : 0; }
    bool empty() const { return size() == 0; }
    T* data() { return H_ ? Items() : nullptr; }
    const T* data() const { return H_ ? Items() : nullptr; }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    const T* cbegin() const { return begin(); }
    const T* cend() const { return end(); }
    using reverse_iterator = std::reverse_iterator<T*>;
    using const_reverse_iterator = std::reverse_iterator<const T*>;
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    // Unchecked: `i` must be below size(), and a vector without a block has no item to refer to.
    // The same holds for front, back and pop_back.
    T& operator[](size_t i) { return Items()[i]; }
    const T& operator[](size_t i) const { return Items()[i]; }
    T& at(size_t i) {
        if (i >= size()) throw std::out_of_range("RowVector::at");
        return Items()[i];
    }
    const T& at(size_t i) const { return const_cast<RowVector*>(this)->at(i); }
    T& front() { return Items()[0]; }
    const T& front() const { return Items()[0]; }
    T& back() { return Items()[size() - 1]; }
    const T& back() const { return Items()[size() - 1]; }

    // Never shrinks. The new block is obtained before the old one is touched, so a failed
    // allocation changes nothing.
    void reserve(size_t room) {
        if (room <= capacity()) return;
        if (room > kMost) throw std::length_error("RowVector::reserve");
        Head* h = static_cast<Head*>(::operator new(kItems + room * sizeof(T)));
        h->Size = uint32_t(size());
        h->Room = uint32_t(room);
        T* to = reinterpret_cast<T*>(reinterpret_cast<char*>(h) + kItems);
        if (H_) {
            // A move that threw halfway would leave the items split between two blocks.
            static_assert(std::is_nothrow_move_constructible_v<T>);
            std::uninitialized_move(begin(), end(), to);
            std::destroy(begin(), end());
            ::operator delete(H_);
        }
        H_ = h;
    }
    // An empty vector swaps with a blockless one and so gives up its block altogether. Otherwise
    // `fit` ends up with the old block and destroys the moved-from items in it.
    void shrink_to_fit() {
        if (capacity() == size()) return;
        RowVector fit;
        if (!empty()) {
            fit.reserve(size());
            std::uninitialized_move(begin(), end(), fit.Items());
            fit.H_->Size = uint32_t(size());
        }
        swap(fit);
    }
    void clear() {
        if (!H_) return;
        std::destroy(begin(), end());
        H_->Size = 0;
    }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size() == capacity()) {
            // Built first: the arguments may be items of this vector.
            T item(std::forward<Args>(args)...);
            Grow(size() + 1);
            ::new (static_cast<void*>(end())) T(std::move(item));
        } else {
            ::new (static_cast<void*>(end())) T(std::forward<Args>(args)...);
        }
        // Counted only once the item is built, so a constructor that throws leaves the size right.
        ++H_->Size;
        return back();
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    void pop_back() {
        back().~T();
        --H_->Size;
    }

    template <class... Args>
    T* emplace(const T* pos, Args&&... args) {
        // Kept as an index, because Grow may move the items to another block and leave `pos`
        // pointing at the old one.
        const size_t at = size_t(pos - begin());
        T item(std::forward<Args>(args)...);
        if (size() == capacity()) Grow(size() + 1);
        T* p = begin() + at;
        if (p == end()) {
            ::new (static_cast<void*>(p)) T(std::move(item));
        } else {
            ::new (static_cast<void*>(end())) T(std::move(back()));
            // The slot at end() is raw memory, so the last item is constructed there and only the
            // others are assigned. Putting x at 1 in a b c d: d goes to 4, b and c to 2 and 3, x
            // into 1.
            std::move_backward(p, end() - 1, end());
            *p = std::move(item);
        }
        ++H_->Size;
        return p;
    }
    T* insert(const T* pos, const T& item) { return emplace(pos, item); }
    T* insert(const T* pos, T&& item) { return emplace(pos, std::move(item)); }
    T* erase(const T* pos) { return erase(pos, pos + 1); }
    T* erase(const T* first, const T* last) {
        T* from = begin() + (first - begin());
        T* to = begin() + (last - begin());
        // Also keeps an empty range on a blockless vector away from the header written below.
        if (from == to) return from;
        T* kept = std::move(to, end(), from);
        std::destroy(kept, end());
        H_->Size = uint32_t(kept - begin());
        return from;
    }
    void resize(size_t n) {
        if (n < size()) {
            erase(begin() + n, end());
            return;
        }
        // Takes room for exactly `n`, without the slack Grow adds. The new items are
        // value-initialised, so numbers start at 0.
        reserve(n);
        std::uninitialized_value_construct(end(), begin() + n);
        if (H_) H_->Size = uint32_t(n);
    }

    friend bool operator==(const RowVector& a, const RowVector& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // Null when there is no block; after clear or reserve a block may hold no items.
    Head* H_ = nullptr;

    T* Items() const { return reinterpret_cast<T*>(reinterpret_cast<char*>(H_) + kItems); }
    // Half as much again: a row of five cells takes six places, not eight.
    void Grow(size_t need) {
        // Room goes 0, 4, 6, 9, 13 as items are added singly. Growth is capped at kMost, and a
        // need beyond that makes reserve throw.
        reserve(std::max<size_t>(need, std::min(kMost, std::max<size_t>(4, capacity() + capacity() / 2))));
    }
    void Free() {
        if (!H_) return;
        std::destroy(begin(), end());
        ::operator delete(H_);
        H_ = nullptr;
    }
};

} // namespace platform::sheet
