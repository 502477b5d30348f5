#pragma once
// The small property dialogs of sidebar tree nodes: the data server's name
// and port, the render type of a user map-data folder, the icon type of a
// user icon folder and layer, and the data type of a GPS layer. Each is
// modal with "&Cancel" and "&OK"; each takes and answers plain values, and
// the commands carry them to and from the tree nodes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;

// Holds the dialog and its two buttons; OK runs AcceptClicked.
class TB8GuiNodeFormBase {
public:
    virtual ~TB8GuiNodeFormBase();
    // Shows the dialog modally; true on OK.
    bool Execute();
    // The OK button: true (the dialog closes with OK) when the values hold.
    virtual bool AcceptClicked();

    QDialog* Dialog = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    // Tells the user why OK was refused.
    std::function<void(const std::string&)> ShowError;

protected:
    TB8GuiNodeFormBase(const char* caption, QWidget* parent);
    // Adds the buttons under the controls; called by the derived constructor.
    void FinishLayout();
};

class TB8GuiDataServerRootCfgForm : public TB8GuiNodeFormBase {
public:
    explicit TB8GuiDataServerRootCfgForm(QWidget* parent = nullptr);
    void SetData(const std::string& name, int32_t port);
    std::string GetName() const;
    // The port typed; valid after OK was accepted.
    int32_t GetPort() const;
    bool AcceptClicked() override;

    QLineEdit* EditName = nullptr;
    QLineEdit* EditPort = nullptr;
};

class TB8GuiUserMOFolderCfgForm : public TB8GuiNodeFormBase {
public:
    explicit TB8GuiUserMOFolderCfgForm(QWidget* parent = nullptr);
    void SetRenderType(uint8_t code);
    // The code to store; none when the list entry and the check box are as
    // they were shown, so that a code the list cannot show is kept.
    std::optional<uint8_t> GetRenderType() const;

    QComboBox* ComboRenderType = nullptr;
    QCheckBox* CheckInvertedHoles = nullptr;

private:
    int shownIndex_ = 0;
    bool shownInverted_ = false;
};

class TB8GuiUserIconFolderCfgForm : public TB8GuiNodeFormBase {
public:
    explicit TB8GuiUserIconFolderCfgForm(QWidget* parent = nullptr);
    void SetIconType(uint8_t type); // shows the low 7 bits
    uint8_t GetIconType() const;    // the list index, 0 when none is chosen
    QComboBox* ComboIconType = nullptr;
};

class TB8GuiUserIconNodeCfgForm : public TB8GuiNodeFormBase {
public:
    explicit TB8GuiUserIconNodeCfgForm(QWidget* parent = nullptr);
    void SetLayerType(uint8_t type); // 7 pinned, anything else square scaled
    uint8_t GetLayerType() const;    // 7 or 2
    QComboBox* ComboIconType = nullptr;
};

class TB8GuiGPSNodeCfgForm : public TB8GuiNodeFormBase {
public:
    explicit TB8GuiGPSNodeCfgForm(QWidget* parent = nullptr);
    void SetDataType(uint8_t type); // 1 waypoints, 2 route, 3 track
    uint8_t GetDataType() const;
    // "Clear Layer Data": asks first (true on Yes), then empties the layer.
    std::function<bool(const std::string&)> Confirm;
    std::function<void()> ClearLayer;

    QComboBox* ComboType = nullptr;
    QPushButton* BtnClearLayer = nullptr;
};
