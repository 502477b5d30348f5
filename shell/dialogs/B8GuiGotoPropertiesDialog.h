#pragma once
// "Goto Properties": the hint of a saved location, the time to the next key
// frame of the location flight and whether the flight slows down there.
#include <QDialog>

class QLineEdit;
class QCheckBox;
class QPushButton;
class TB8AbsGoto;

class TB8GuiGotoPropertiesDialog : public QDialog {
public:
    TB8GuiGotoPropertiesDialog();
    QLineEdit* EditHint = nullptr;
    QLineEdit* EditTotalTimeS = nullptr;
    QCheckBox* CheckBoxDecelerate = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

    TB8AbsGoto* Location() const { return location_; }
    void SetLocation(TB8AbsGoto* Location);
    // Writes the values into the location and closes (the opener ignores
    // the result).
    void OkClicked();

private:
    TB8AbsGoto* location_ = nullptr;
};
