#pragma once
// "Render Folder Wizard": restyles the layers of one render folder at once:
// visibility, a colour gradient spread over the layers, lighter/darker or
// grey colours, line width and style, font and font size. Every control
// acts at once; there is no OK.
#include <QDialog>
#include <unordered_map>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class TQCItem;
class TQColorDialog;
class TQMultiGradient;
class TB8RenderElementVectorLayer;

class TB8GuiRenderFolderWizardForm : public QDialog {
public:
    enum TLayerOperation {
        loGradientLine,
        loGradientFill,
        loGradientText,
        loContrast,
        loGrayscale,
        loLineStyle,
        loLineWidth,
        loFont,
        loFontSize,
    };
    enum TVisibility { vOriginal, vInverted, vShowAll, vHideAll };

    explicit TB8GuiRenderFolderWizardForm(QWidget* parent = nullptr);
    ~TB8GuiRenderFolderWizardForm() override;

    // The folder being restyled; set before showing.
    TQCItem* Folder = nullptr;
    bool InShow = false;

    // Remembers the Show states of the whole subtree and selects "Original"
    // (done when the form is shown).
    void RememberStates();
    void ApplyVisibility(int mode);
    // Answers the number of vector layers met.
    int ApplyLayerOperation(TLayerOperation op);
    void SetColorDialog(TQColorDialog* dialog);

    QCheckBox* CBRecurse;
    QButtonGroup* RGVisibility;
    QPushButton* BtnLightenColors;
    QPushButton* BtnDarkenColors;
    QPushButton* BtnGrayscaleColor;
    TQMultiGradient* MultiGradientPanel;
    QPushButton* BtnApplyGradientLine;
    QPushButton* BtnApplyGradientFill;
    QPushButton* BtnApplyGradientText;
    QComboBox* ComboBoxLineThickness;
    QComboBox* ComboBoxLineStyle;
    QComboBox* ComboBoxFonts;
    QComboBox* ComboBoxFontSize;
    QPushButton* BtnClose;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Visits the walked items: direct children, or the whole subtree when
    // "Recurse All Items" is checked.
    template <class F>
    void Walk(F&& visit);
    void ApplyTo(TB8RenderElementVectorLayer* layer, TLayerOperation op, int k, int n);

    // The Show states remembered at show, per item.
    std::unordered_map<const TQCItem*, bool> Remembered;
};
