// The commands that open a dialog on one tree node: the layer fields of a
// user map layer and the small property dialogs of folders, layers and the
// data-server root. Each checks the selection's class first and writes back
// only on OK.
#include "shell/actions/B8ControlerAction.h"

#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "shell/actions/B8GuiNodeForms.h"
#include "shell/dialogs/B8GuiQMOFieldsEditForm.h"

namespace {

// The user-data root above the layer, else the one the data access knows.
TB8UserQMORoot* UserRootOf(TQCItem* item)
{
    // The walk starts at the item and stops at the nearest root, so a layer uses the
    // configurations of the tree it lives in.
    for (TQCItem* i = item; i; i = i->GetParent())
        if (auto* root = dynamic_cast<TB8UserQMORoot*>(i))
            return root;
    // May be null when the known root is missing or of another class, so the caller tests it.
    return dynamic_cast<TB8UserQMORoot*>(TB8ControlerDataAccess::Instance()->UserObjectsRoot);
}

} // namespace

// The small property forms are local to their command and are seeded from the node on each run, so
// a cancelled edit leaves nothing behind in them. The fields form is the exception: it is kept by
// FieldsForm and refilled by SetData.
void TB8ControlerAction::InstallNodeEffects()
{
    auto selection = [this](int page) -> TQCItem* { return GetSelection ? GetSelection(page) : nullptr; };
    auto hasSelection = [this] { return static_cast<bool>(GetSelection); };
    // Replaces the form's own message box with the controller's ShowError before the run, even
    // when that is empty. A form must therefore test ShowError before calling it. ExecuteNodeForm,
    // when installed, takes the place of the modal run.
    auto run = [this](TB8GuiNodeFormBase& form) {
        form.ShowError = ShowError;
        return ExecuteNodeForm ? ExecuteNodeForm(form) : form.Execute();
    };

    Effects["UserDataEditLayerFields"] = {
        [this, selection] {
            auto* layer = dynamic_cast<TB8UserQMO*>(selection(apCurrent));
            if (!layer)
                return;
            TB8UserQMORoot* root = UserRootOf(layer);
            TB8GuiQMOFieldsEditForm& form = FieldsForm();
            // Without a root the form starts with no quick configurations, and changes made to
            // them are dropped below because there is nowhere to store them.
            form.SetData(layer->GetDisplayName(), layer->GetUserFieldDefs(),
                         root ? root->GetQuickFieldConfigurations() : TQStringList{}, layer->GetUserFieldValues());
            if (!(ExecuteFieldsForm ? ExecuteFieldsForm(form) : form.Execute()))
                return;
            // Definitions are stored before the values that belong to them, and only when they
            // were edited. The values are written on every OK.
            if (form.FieldsModified())
                layer->SetUserFieldDefs(form.GetFieldSpec());
            layer->SetUserFieldValues(form.GetValues());
            if (form.ConfigurationsModified() && root)
                root->SetQuickFieldConfigurations(form.Configurations());
        },
        hasSelection};

    Effects["UserDataFolderProperties"] = {[selection, run] {
                                               auto* folder = dynamic_cast<TB8UserQMOFolder*>(selection(apMyData));
                                               if (!folder)
                                                   return;
                                               // The form remembers what SetRenderType showed, so
                                               // that call must come before the run for
                                               // GetRenderType to recognise an untouched setting.
                                               TB8GuiUserMOFolderCfgForm form;
                                               form.SetRenderType(folder->GetRenderMethod());
                                               if (!run(form))
                                                   return;
                                               // Unchanged controls keep a code the list cannot show.
                                               if (const auto code = form.GetRenderType())
                                                   folder->SetRenderMethod(*code);
                                           },
                                           hasSelection};
    Effects["IconsFolderProperties"] = {[selection, run] {
                                            auto* folder = dynamic_cast<TB8UserIconFolder*>(selection(apMyData));
                                            if (!folder)
                                                return;
                                            TB8GuiUserIconFolderCfgForm form;
                                            // The folder's list and the layer's list use different
                                            // codes: entry 3 here is stored as 3, while the pinned
                                            // entry of the layer form below is stored as 7.
                                            form.SetIconType(folder->GetIconRenderMethod());
                                            if (run(form))
                                                folder->SetIconRenderMethod(form.GetIconType());
                                        },
                                        hasSelection};
    Effects["IconsLayerProperties"] = {[selection, run] {
                                           auto* layer = dynamic_cast<TB8UserIcon*>(selection(apMyData));
                                           if (!layer)
                                               return;
                                           TB8GuiUserIconNodeCfgForm form;
                                           form.SetLayerType(layer->GetIconsType());
                                           if (run(form))
                                               layer->SetIconsType(form.GetLayerType());
                                       },
                                       hasSelection};
    Effects["GpsLayerProperties"] = {[this, selection, run] {
                                         auto* layer = dynamic_cast<TB8GpsQMOProxy*>(selection(apMyData));
                                         if (!layer)
                                             return;
                                         TB8GuiGPSNodeCfgForm form;
                                         // A kind outside 1 to 3 leaves the type list blank, and
                                         // GetDataType then answers 0 until the user picks an
                                         // entry.
                                         form.SetDataType(static_cast<uint8_t>(layer->GetDataKind()));
                                         form.Confirm = Confirm;
                                         // Runs while the dialog is still open and acts on the
                                         // layer at once, so Cancel does not bring the points
                                         // back. The layer has to stay alive for the whole run.
                                         form.ClearLayer = [layer] { layer->ClearPoints(true, false); };
                                         // No type shown and none chosen: nothing to store.
                                         if (run(form) && form.GetDataType() != 0)
                                             layer->SetDataKind(form.GetDataType());
                                     },
                                     hasSelection};
    Effects["ServersProperties"] = {[selection, run] {
                                        auto* root = dynamic_cast<TB8DataServerQMORoot*>(selection(apMyData));
                                        if (!root)
                                            return;
                                        TB8GuiDataServerRootCfgForm form;
                                        form.SetData(root->GetServerName(), root->GetServerPort());
                                        if (!run(form))
                                            return;
                                        // The form's AcceptClicked accepts only a port from 1 to
                                        // 65535, so GetPort's answer 0 for unusable text is not
                                        // meant to arrive here.
                                        root->SetServerName(form.GetName());
                                        root->SetServerPort(form.GetPort());
                                    },
                                    hasSelection};
}
