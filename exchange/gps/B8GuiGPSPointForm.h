#pragma once
// "GPS Point Properties": shows and edits one fix of a GPS data node (name,
// position, altitude, speed, heading, time and icon) and can remove it. Made
// once by its opener and reused for every point; usable on its own.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLineEdit;
class QPushButton;
class TB8GpsQMOProxy;
class TQBitMapImageGrid32;
namespace platform {
class TPaintBox32;
}

// Error codes of an apply.
enum TB8GpsPointError { gpeNone = 0, gpeLatLong = 1, gpeAltitude = 2, gpeSpeed = 3, gpeHeading = 4, gpeTime = 5 };
// "Illegal altitude value." and the others; empty for 0.
std::string GpsPointErrorText(int code);

// A day number as the short date-time form shows it (the user's short date,
// then "hh:nn:ss" unless the time is midnight) and read back from it.
std::string FormatGpsDateTime(double dateTime);
bool ParseGpsDateTime(const std::string& text, double& dateTime);

class TB8GuiGPSPointForm : public QDialog {
public:
    TB8GuiGPSPointForm();
    ~TB8GuiGPSPointForm() override;

    QLineEdit* EditName = nullptr;
    QLineEdit* EditLatitude = nullptr;
    QLineEdit* EditLongitude = nullptr;
    QLineEdit* EditAltitude = nullptr;
    QLineEdit* EditSpeed = nullptr;
    QLineEdit* EditHeading = nullptr;
    QLineEdit* EditTime = nullptr;
    std::unique_ptr<platform::TPaintBox32> IconBox;
    QPushButton* ButtonChangeIcon = nullptr;
    QPushButton* ButtonRemove = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonOK = nullptr;

    TB8GpsQMOProxy* Node = nullptr;
    int32_t Number = 0;        // 1-based
    int32_t IconNumber = 1;    // the icon shown
    TQBitMapImageGrid32* IconSheet = nullptr;
    // The texts the fields got when the point was opened: a field still
    // holding its text keeps the stored value on apply.
    std::string LatitudeShown, LongitudeShown, AltitudeShown, SpeedShown, HeadingShown, TimeShown;

    // An error box, the Yes/No question and the icon choice (true on OK,
    // the 1-based icon in and out); tests answer them without windows.
    std::function<void(const std::string&)> ShowError;
    std::function<bool(const std::string&)> Confirm;
    std::function<bool(int32_t& icon)> SelectIcon;

    void OpenPoint(TB8GpsQMOProxy* node, int32_t number);
    int ApplyChanges(TB8GpsQMOProxy* node, int32_t number);

    void ApplyClicked();
    void OKClicked();
    void RemoveClicked();
    void ChangeIconClicked();

private:
    void PaintIcon();
};
