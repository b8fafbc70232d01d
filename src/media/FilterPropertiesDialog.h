// The properties of one pipeline element, read from GObject and shown as a form: every readable
// property with its value, the writable ones editable; OK writes back what was changed.
#pragma once

#include <QDialog>

#include <gst/gst.h>

#include <functional>
#include <vector>

// The names of a pipeline's elements, those inside its bins included, in the order the
// pipeline lists them.
QStringList ElementNames(GstElement* pipeline);
// The element of that name in the pipeline, with a reference for the caller; null when none.
GstElement* FindElementByName(GstElement* pipeline, const QString& name);
// The property dialog of the pipeline's element of that name, modal over `parent`; nothing when
// there is no such element.
void ShowElementProperties(GstElement* pipeline, const QString& name, QWidget* parent);

class FilterPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    // Keeps its own reference to `element` while it exists.
    FilterPropertiesDialog(GstElement* element, QWidget* parent = nullptr);
    ~FilterPropertiesDialog() override;

    void accept() override;
    // Names of the properties shown, in order; for tests.
    QStringList PropertyNames() const;

private:
    GstElement* mElement;
    struct Row {
        QString name;
        std::function<void()> apply; // writes the edited value back; empty when read-only
    };
    std::vector<Row> mRows;
};
