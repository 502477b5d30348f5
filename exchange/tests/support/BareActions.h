#pragma once
// An action table with none of the map's own actions, for the commands a
// feature adds to it.
#include "shell/actions/B8ControlerActionBase.h"

namespace testsupport {

class BareActions : public TB8ControlerActionBase {
protected:
    void BuildActions(TQActionList&) override {}
};

} // namespace testsupport
