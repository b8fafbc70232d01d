// The window that wears a skin: reads the skin file, takes the mask's size and shape, paints the
// normal picture, creates one control per entry, and turns what happens on the controls into
// calls of the virtual operations below. Drag it by any point of its background.
#pragma once

#include "skin/SkinControls.h"
#include "skin/SkinSlider.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <vector>

class Prompts;

class SkinWindow : public QWidget {
    Q_OBJECT
public:
    explicit SkinWindow(Prompts& prompts, QWidget* parent = nullptr);
    ~SkinWindow() override;

    // Remembers the skin file; loads nothing.
    void SetSkinFile(const QString& path) { mSkinFile = path; }
    QString SkinFile() const { return mSkinFile; }
    // Loads the skin file when it exists; otherwise the window stays bare.
    void InitSkin();
    // Drops the current skin and builds the one in the skin file, at the window's position.
    virtual void LoadSkin();
    void ClearSkin();

    // By name: the first control with exactly that name; a name no control has does nothing.
    void SetLabelText(const QString& name, const QString& text);
    void SetSliderPos(const QString& name, int position);
    void SetSliderRange(const QString& name, int maximum);
    int GetSliderPos(const QString& name) const;
    void EnableButton(const QString& name, bool enable);

    // What happens on the controls. The base class does nothing with the named hooks.
    virtual void OnProgressClicked(const QString& name);
    virtual void OnButtonClicked(const QString& name);
    virtual void ButtonClicked(int number);
    virtual void OnSliderChanged(const QString& name, int code, int position);
    virtual void SliderChanged(int number, int code, int position);
    virtual void OnLabelClicked(const QString& name);
    virtual void LabelClicked(int number);
    virtual void OnHover(const QString& name, int x, int y);
    virtual void ApplyMaskRegion(const QImage& mask);
    void ProgressClicked(int number);

    // The right button was released over the skin, or the eject button was clicked, at a screen
    // point. Controls post these; they run after the control's own handling.
    void PostRightButtonUp(const QPoint& screenPoint);
    void PostEjectClick(const QPoint& screenPoint);
    virtual void OnRightButtonUp(const QPoint& screenPoint);
    virtual void OnEjectClick(const QPoint& screenPoint);

    // 1 while the mouse holds a slider: periodic display refreshes leave the sliders alone.
    int SliderHeld() const { return mSliderHeld; }
    void SetSliderHeld(int held) { mSliderHeld = held ? 1 : 0; }

    const std::vector<std::unique_ptr<SkinButton>>& Buttons() const { return mButtons; }
    const std::vector<std::unique_ptr<SkinSlider>>& Sliders() const { return mSliders; }
    const std::vector<std::unique_ptr<SkinLabel>>& Labels() const { return mLabels; }
    const std::vector<std::unique_ptr<SkinProgressBar>>& ProgressBars() const
    {
        return mProgressBars;
    }
    SkinButton* FindButton(const QString& name) const;
    SkinSlider* FindSlider(const QString& name) const;
    SkinLabel* FindLabel(const QString& name) const;
    const QPixmap& NormalImage() const { return mNormal; }

protected:
    Prompts& SkinPrompts() { return mPrompts; }
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Prompts& mPrompts;
    std::vector<std::unique_ptr<SkinButton>> mButtons;
    std::vector<std::unique_ptr<SkinSlider>> mSliders;
    std::vector<std::unique_ptr<SkinLabel>> mLabels;
    std::vector<std::unique_ptr<SkinProgressBar>> mProgressBars;
    QString mSkinFile;
    QPixmap mNormal;
    QPixmap mHover;
    QPixmap mPressed;
    QPixmap mDisabled;
    int mSliderHeld = 0;
    bool mDragging = false; // moving the window by hand (no window manager to do it)
    QPoint mDragGrab;
};

// The label font of a skin entry: face (at most 31 characters), cell height in pixels, weight
// and slant.
QFont SkinLabelFont(const QString& face, int cellHeight, bool bold, bool italic);
