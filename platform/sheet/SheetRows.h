#pragma once
// A sheet's rows by number: the (row, cells) pairs kept sorted in chunks of
// at most 128, so that a row costs its pair and no node of its own. Rows
// appended in order fill their chunks whole; a row put between others, or
// taken out, moves the rows of its chunk only (a small chunk keeps that
// cheap where a column is cleared and its Undo writes it back row by row).
//
// Unlike a tree of nodes, adding or removing a row moves the other rows of
// its chunk: an iterator, or a reference to a row, is good only until the
// next row is added or removed. A row's cells stay where they are (a move of
// the row moves its vector, not the cells), so a pointer to a cell stays
// good until its own row changes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::sheet {

template <class Row, size_t kChunkRows = 128>
class SheetRows {
    static_assert(kChunkRows >= 4);

public:
    using key_type = int32_t;
    using mapped_type = Row;
    using value_type = std::pair<int32_t, Row>;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    // A row moved inside its chunk must keep its cells where they are: were
    // its move able to throw, the chunk's growth would copy them instead.
    static_assert(std::is_nothrow_move_constructible_v<value_type> && std::is_nothrow_move_assignable_v<value_type>);

private:
    using Chunk = std::vector<value_type>;
    using Chunks = std::vector<Chunk>;

public:
    template <bool Const>
    class Iter {
        friend class SheetRows;
        friend class Iter<!Const>;
        using Owner = std::conditional_t<Const, const Chunks, Chunks>;

    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = SheetRows::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;

        Iter() = default;
        // A row's place read as a constant one.
        template <bool Other, class = std::enable_if_t<Const && !Other>>
        Iter(const Iter<Other>& o) : All(o.All), K(o.K), P(o.P), E(o.E) {}

        reference operator*() const { return *P; }
        pointer operator->() const { return P; }
        Iter& operator++() {
            if (++P == E) Enter(K + 1, 0);
            return *this;
        }
        Iter operator++(int) {
            Iter was = *this;
            ++*this;
            return was;
        }
        Iter& operator--() {
            if (P && P != (*All)[K].data()) {
                --P;
                return *this;
            }
            --K;
            auto& c = (*All)[K];
            E = c.data() + c.size();
            P = E - 1;
            return *this;
        }
        Iter operator--(int) {
            Iter was = *this;
            --*this;
            return was;
        }
        // The end is the one place holding no row.
        friend bool operator==(const Iter& a, const Iter& b) { return a.P == b.P; }

    private:
        Iter(Owner* all, size_t k, size_t i) : All(all) { Enter(k, i); }
        void Enter(size_t k, size_t i) {
            K = k;
            if (k < All->size()) {
                auto& c = (*All)[k];
                P = c.data() + i;
                E = c.data() + c.size();
            } else {
                P = E = nullptr;
            }
        }
        Owner* All = nullptr;
        size_t K = 0;  // the chunk
        pointer P = nullptr, E = nullptr;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    iterator begin() { return iterator(&C, 0, 0); }
    const_iterator begin() const { return const_iterator(&C, 0, 0); }
    iterator end() { return iterator(&C, C.size(), 0); }
    const_iterator end() const { return const_iterator(&C, C.size(), 0); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    bool empty() const { return Count == 0; }
    size_t size() const { return Count; }
    void clear() {
        C.clear();
        Count = 0;
    }

    iterator lower_bound(int32_t row) { return At(LowerAt(row)); }
    const_iterator lower_bound(int32_t row) const { return At(LowerAt(row)); }
    iterator upper_bound(int32_t row) { return At(UpperAt(row)); }
    const_iterator upper_bound(int32_t row) const { return At(UpperAt(row)); }
    iterator find(int32_t row) {
        const Place p = LowerAt(row);
        return Holds(p, row) ? At(p) : end();
    }
    const_iterator find(int32_t row) const {
        const Place p = LowerAt(row);
        return Holds(p, row) ? At(p) : end();
    }
    Row& at(int32_t row) {
        const Place p = LowerAt(row);
        if (!Holds(p, row)) throw std::out_of_range("no such row");
        return C[p.K][p.I].second;
    }
    const Row& at(int32_t row) const { return const_cast<SheetRows*>(this)->at(row); }
    // The row, made empty when missing.
    Row& operator[](int32_t row) {
        const Place p = LowerAt(row);
        if (Holds(p, row)) return C[p.K][p.I].second;
        return InsertAt(p, value_type(row, Row{}))->second;
    }
    // The row, made of `args` when missing. The hint is not needed: a row
    // past the last is appended without a search wherever it points.
    template <class... Args>
    iterator emplace_hint(const_iterator, int32_t row, Args&&... args) {
        if (C.empty() || row > C.back().back().first) return InsertAt({C.size(), 0}, value_type(row, Row(std::forward<Args>(args)...)));
        const Place p = LowerAt(row);
        if (Holds(p, row)) return At(p);
        return InsertAt(p, value_type(row, Row(std::forward<Args>(args)...)));
    }

    // Both answer the row that followed the last one removed.
    iterator erase(const_iterator it) {
        const const_iterator next = std::next(it);
        return erase(it, next);
    }
    iterator erase(const_iterator first, const_iterator last) {
        if (first == last) return At(Where(last));
        const bool toEnd = last == end();
        const int32_t next = toEnd ? 0 : last->first;
        const Place a = Where(first), b = Where(last);
        if (a.K == b.K) {
            C[a.K].erase(C[a.K].begin() + ptrdiff_t(a.I), C[a.K].begin() + ptrdiff_t(b.I));
            Count -= b.I - a.I;
            Tidy(a.K);
        } else {
            // The tail of the first chunk, the chunks between, the head of the last.
            Count -= C[a.K].size() - a.I;
            C[a.K].erase(C[a.K].begin() + ptrdiff_t(a.I), C[a.K].end());
            for (size_t k = a.K + 1; k < b.K; ++k) Count -= C[k].size();
            if (b.K < C.size()) {
                Count -= b.I;
                C[b.K].erase(C[b.K].begin(), C[b.K].begin() + ptrdiff_t(b.I));
            }
            C.erase(C.begin() + ptrdiff_t(a.K + 1), C.begin() + ptrdiff_t(b.K));
            Tidy(a.K + 1);
            Tidy(a.K);
        }
        return toEnd ? end() : lower_bound(next);
    }

    // Each row once, in order: removed where `gone(row)` answers true. It may
    // change the row it is given (not its number). Costs the rows stored,
    // however many go.
    template <class Gone>
    void EraseIf(Gone&& gone) {
        Chunks kept;
        kept.reserve(C.size());
        Count = 0;
        for (Chunk& c : C) {
            c.erase(std::remove_if(c.begin(), c.end(), [&](value_type& v) { return bool(gone(v)); }), c.end());
            if (c.empty()) continue;
            Count += c.size();
            if (!kept.empty() && Small(kept.back(), c)) {
                Join(kept.back(), c);
                continue;
            }
            if (!kept.empty()) Fit(kept.back());
            kept.push_back(std::move(c));
        }
        if (!kept.empty()) Fit(kept.back());
        C = std::move(kept);
    }

private:
    struct Place {
        size_t K, I;  // the chunk, the row in it
    };
    // Where the first row at or after `row` is (after it: `past`).
    Place BoundAt(int32_t row, bool past) const {
        const auto before = [&](int32_t r) { return past ? r <= row : r < row; };
        const size_t k = size_t(std::partition_point(C.begin(), C.end(), [&](const Chunk& c) { return before(c.back().first); }) - C.begin());
        if (k == C.size()) return {k, 0};
        const Chunk& c = C[k];
        return {k, size_t(std::partition_point(c.begin(), c.end(), [&](const value_type& v) { return before(v.first); }) - c.begin())};
    }
    Place LowerAt(int32_t row) const { return BoundAt(row, false); }
    Place UpperAt(int32_t row) const { return BoundAt(row, true); }
    bool Holds(Place p, int32_t row) const { return p.K < C.size() && C[p.K][p.I].first == row; }
    template <class It>
    Place Where(const It& it) const {
        return it.K < C.size() ? Place{it.K, size_t(it.P - C[it.K].data())} : Place{C.size(), 0};
    }
    iterator At(Place p) { return iterator(&C, p.K, p.I); }
    const_iterator At(Place p) const { return const_iterator(&C, p.K, p.I); }

    // `v` goes where LowerAt found its number missing.
    iterator InsertAt(Place p, value_type&& v) {
        if (p.K == C.size()) {
            // Past every row: the last chunk, or a new one. One made after a
            // full chunk takes its whole room at once, as rows come in order.
            if (C.empty() || C.back().size() >= kChunkRows) {
                const bool filling = !C.empty();
                C.emplace_back();
                if (filling) C.back().reserve(kChunkRows);
            }
            p = {C.size() - 1, C.back().size()};
        } else if (p.I == 0) {
            // Between two chunks: the end of the one before or the front of
            // this one, whichever has room (rows put in order between others
            // fill a chunk before starting one); or a chunk of its own.
            if (p.K > 0 && C[p.K - 1].size() < kChunkRows)
                p = {p.K - 1, C[p.K - 1].size()};
            else if (C[p.K].size() >= kChunkRows)
                C.emplace(C.begin() + ptrdiff_t(p.K));
        } else if (C[p.K].size() >= kChunkRows) {
            const size_t half = Split(p.K);
            if (p.I > half) p = {p.K + 1, p.I - half};
        }
        Chunk& c = C[p.K];
        if (c.size() == c.capacity()) c.reserve(std::min(kChunkRows, std::max<size_t>(1, 2 * c.size())));
        c.insert(c.begin() + ptrdiff_t(p.I), std::move(v));
        ++Count;
        return At(p);
    }
    // The upper half of chunk `k` becomes the next chunk; answers how many stay.
    size_t Split(size_t k) {
        const size_t half = C[k].size() / 2;
        Chunk upper(std::make_move_iterator(C[k].begin() + ptrdiff_t(half)), std::make_move_iterator(C[k].end()));
        C[k].erase(C[k].begin() + ptrdiff_t(half), C[k].end());
        C.insert(C.begin() + ptrdiff_t(k + 1), std::move(upper));
        return half;
    }
    // Two neighbours that would together hold less than a chunk's room,
    // one of them nearly empty: merged, so that rows removed one by one
    // leave no trail of small chunks.
    static bool Small(const Chunk& a, const Chunk& b) {
        return (a.size() < kChunkRows / 4 || b.size() < kChunkRows / 4) && a.size() + b.size() <= kChunkRows * 3 / 4;
    }
    static void Join(Chunk& to, Chunk& from) {
        if (to.capacity() < to.size() + from.size()) to.reserve(to.size() + from.size());
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    }
    static void Fit(Chunk& c) {
        if (c.size() < c.capacity() / 4) c.shrink_to_fit();
    }
    // After rows left chunk `k`: dropped when empty, merged with a
    // neighbour when small, its room given back when mostly unused.
    void Tidy(size_t k) {
        if (k >= C.size()) return;
        if (C[k].empty()) {
            C.erase(C.begin() + ptrdiff_t(k));
            return;
        }
        if (k + 1 < C.size() && Small(C[k], C[k + 1])) {
            Join(C[k], C[k + 1]);
            C.erase(C.begin() + ptrdiff_t(k + 1));
        } else if (k > 0 && Small(C[k - 1], C[k])) {
            Join(C[k - 1], C[k]);
            C.erase(C.begin() + ptrdiff_t(k));
            --k;
        }
        Fit(C[k]);
    }

    Chunks C;  // none empty; each sorted, and each after the one before
    size_t Count = 0;
};

} // namespace platform::sheet
