#pragma once
// "Info": a read-only text viewer with a "Close" button, and its twin for a
// parcel's legal and title text with "Property Report...".
#include <cstdint>
#include <string>

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TB8InfoForm : public QDialog {
public:
    TB8InfoForm();
    QPlainTextEdit* Memo = nullptr;
    QPushButton* BtnClose = nullptr;
    void SetText(const std::string& Text);
};

class TB8LegalTitleForm : public TB8InfoForm {
public:
    TB8LegalTitleForm();
    QPushButton* BtnPropertyReport = nullptr;
    // The parcel whose text is shown; -1 until the caller sets it.
    int32_t TitleId = -1;
    // Posts the property report request for TitleId and closes the form.
    void PropertyReportClicked();
};
