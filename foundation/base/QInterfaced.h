#pragma once
// The root of observed items and of every object handed out to several
// callers through a common abstract base. Lifetime follows ownership in the
// item trees, so nothing here counts references.

class TQInterfacedObject {
public:
    TQInterfacedObject() = default;
    TQInterfacedObject(const TQInterfacedObject&) = delete;
    TQInterfacedObject& operator=(const TQInterfacedObject&) = delete;
    virtual ~TQInterfacedObject() = default;
};
