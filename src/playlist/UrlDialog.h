// The small dialog that asks for a network address ("Input a URL to open here").
#pragma once

#include <QDialog>

class QLineEdit;

class UrlDialog : public QDialog {
    Q_OBJECT
public:
    // Longest address taken; far more than any real one, so nothing real is ever cut.
    static constexpr int kMaxLength = 32767;

    explicit UrlDialog(QWidget* parent = nullptr);

    // The address as typed, without surrounding blanks.
    QString Address() const;
    QLineEdit* Edit() const { return mEdit; }

private:
    QLineEdit* mEdit = nullptr;
};
