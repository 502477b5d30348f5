#pragma once
// The send dialog of the Google Earth commands: name, description, line and
// fill colour and transparency, line width, height above ground and
// extrusion. It keeps its values between uses.
#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TB8GuiGoogleSendForm : public QDialog {
public:
    explicit TB8GuiGoogleSendForm(QWidget* parent = nullptr);

    // Windows-1252 texts, as the builder takes them.
    std::string GetName() const;
    void SetName(const std::string& text);
    std::string GetDescription() const;
    void SetDescription(const std::string& text);
    uint32_t LineColor = 0x000000;  // black (red in the low byte)
    uint32_t FillColor = 0x00FF00;  // lime

    QLineEdit* NameEdit = nullptr;
    QLineEdit* DescriptionEdit = nullptr;
    QPushButton* LineColorButton = nullptr;
    QPushButton* FillColorButton = nullptr;
    QSpinBox* LineTransparency = nullptr; // 0..80 %
    QSpinBox* LineWidth = nullptr;        // 1..4
    QSpinBox* FillTransparency = nullptr; // 0..80 %
    QSpinBox* Height = nullptr;           // 0..1000 m
    QCheckBox* Extrude = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void ShowColors();
    void PickColor(uint32_t& color);
};
