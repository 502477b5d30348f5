#pragma once
// libixion's formula-token headers name boost::intrusive_ptr for the shared
// token stores of its formula cells. The workbook never creates or passes
// one; it needs only the name to read and write formula tokens. Used only
// where Boost's own headers are not installed.
namespace boost {

template <class T>
class intrusive_ptr {
    T* px = nullptr;

public:
    intrusive_ptr() noexcept = default;
    intrusive_ptr(T* p, bool addRef = true) : px(p) {
        if (px && addRef) intrusive_ptr_add_ref(px);
    }
    intrusive_ptr(const intrusive_ptr& r) : px(r.px) {
        if (px) intrusive_ptr_add_ref(px);
    }
    ~intrusive_ptr() {
        if (px) intrusive_ptr_release(px);
    }
    intrusive_ptr& operator=(const intrusive_ptr& r) {
        intrusive_ptr(r).swap(*this);
        return *this;
    }
    void swap(intrusive_ptr& r) noexcept {
        T* t = px;
        px = r.px;
        r.px = t;
    }
    T* get() const noexcept { return px; }
    T& operator*() const noexcept { return *px; }
    T* operator->() const noexcept { return px; }
    explicit operator bool() const noexcept { return px != nullptr; }
};

} // namespace boost
