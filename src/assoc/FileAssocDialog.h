// The file-association dialog: one box per type; OK makes the desktop agree with the boxes.
#pragma once

#include "assoc/Associations.h"

#include <QDialog>

#include <functional>

class Prompts;
class QCheckBox;

class FileAssocDialog : public QDialog {
    Q_OBJECT
public:
    // `help` opens the help page about supported media types.
    FileAssocDialog(AssociationStore& store, Prompts& prompts, std::function<void()> help,
                    QWidget* parent = nullptr);

    AssociationBoxes Boxes() const;
    void SetBoxes(const AssociationBoxes& boxes);
    void accept() override;

private:
    AssociationStore& mStore;
    Prompts& mPrompts;
    std::function<void()> mHelp;
    std::array<QCheckBox*, kAssociationRows> mBoxes{};
};
