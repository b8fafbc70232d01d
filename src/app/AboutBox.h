// The About box: version, maker, and two links to the maker's pages.
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>

// Opens a web address or a file with the desktop's default handler; replaceable for tests.
using UrlOpener = std::function<bool(const QString& target)>;
// The desktop's handler: web addresses in the browser, local files in their viewer.
bool OpenWithDesktop(const QString& target);

// Text drawn blue and underlined that opens itself when clicked.
class HyperlinkControl : public QWidget {
    Q_OBJECT
public:
    HyperlinkControl(const QString& text, UrlOpener opener, QWidget* parent = nullptr);

    QString Text() const { return mText; }
    QFont LinkFont() const;
    // Opens the text.
    void Activate();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString mText;
    UrlOpener mOpener;
};

class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(const QString& homePage, const QString& supportPage, UrlOpener opener,
             QWidget* parent = nullptr);

    HyperlinkControl* WebsiteLink() const { return mWebsite; }
    HyperlinkControl* SupportLink() const { return mSupport; }
    // Shows the box modally; true when it ended with OK (which every way of closing it is).
    bool Run();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    HyperlinkControl* mWebsite = nullptr;
    HyperlinkControl* mSupport = nullptr;
};
