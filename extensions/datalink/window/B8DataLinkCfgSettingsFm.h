#pragma once
// The link settings dialog ("Settings"): the workbook's display options and
// the controller's options on the tab "Workbook", the active sheet's formats
// and Ctrl-click behaviour on the tab "Sheet".
#include <QDialog>

#include "extensions/datalink/B8DataLinkSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TB8DataLinkCfgSettingsForm : public QDialog {
public:
    explicit TB8DataLinkCfgSettingsForm(QWidget* parent = nullptr);

    void LoadFrom(const TBNDataLinkSettingsValues& values);
    void StoreTo(TBNDataLinkSettingsValues& values) const;

    QTabWidget* Tabs = nullptr;
    QCheckBox* SelectNextRow = nullptr;
    QCheckBox* UseColorDialog = nullptr;
    QComboBox* ColorDisplay = nullptr;
    QCheckBox* AllowBoolToggle = nullptr;
    QComboBox* BoolDisplay = nullptr;
    QComboBox* DrawType = nullptr;
    QCheckBox* ShowRowNumber = nullptr;
    QLineEdit* IconsFile = nullptr;
    QPushButton* IconsBrowse = nullptr;
    QComboBox* CtrlClick = nullptr;
    QComboBox* CoordinateFormat = nullptr;
    QComboBox* ColorFormat = nullptr;
    QComboBox* BoolFormat = nullptr;
    QComboBox* LatLongFormat = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void BrowseIcons();
};
