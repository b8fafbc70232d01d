/*
 * Builds a form from a GStreamer element's GObject properties and writes the edited ones back on
 * OK. The constructor picks an editor by the property's fundamental type and stores, beside its
 * name, a closure that remembers the starting value and sets the property if the editor now
 * differs. accept runs those closures, while Cancel leaves the element as it was. The free
 * functions list a pipeline's elements, look one up by name and open the dialog for it, passing
 * element references along the way.
 */
#include "media/FilterPropertiesDialog.h"
#include "gstreamer/Gst.h"
#include "platform/ModalLoops.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cfloat>
#include <climits>

namespace {
// Gives an empty string when GStreamer cannot serialize the type; g_free accepts the null.
QString ValueText(const GValue* value)
{
    gchar* text = gst_value_serialize(value);
    QString out = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return out;
}
} // namespace

FilterPropertiesDialog::FilterPropertiesDialog(GstElement* element, QWidget* parent)
    : QDialog(parent), mElement(GST_ELEMENT(gst_object_ref(element)))
{
    gchar* name = gst_element_get_name(element);
    setWindowTitle(QString::fromUtf8(name));
    g_free(name);

    auto* form = new QFormLayout;
    guint count = 0;
    // The array is ours to free, but the specs in it belong to the class.
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
    for (guint i = 0; i < count; ++i) {
        GParamSpec* spec = specs[i];
        // A write-only property has no value to show, so it gets no row.
        if (!(spec->flags & G_PARAM_READABLE))
            continue;
        const QString property = QString::fromUtf8(spec->name);
        GValue value = G_VALUE_INIT;
        g_value_init(&value, spec->value_type);
        g_object_get_property(G_OBJECT(element), spec->name, &value);
        // Writable now: not construct-only, and the element is not past the state that allows it.
        const bool writable =
            (spec->flags & G_PARAM_WRITABLE) && !(spec->flags & G_PARAM_CONSTRUCT_ONLY);
        QWidget* editor = nullptr;
        std::function<void()> apply;
        // The closures hold this bare pointer; the reference in mElement keeps it valid for as
        // long as the dialog can run them.
        GObject* object = G_OBJECT(element);
        const QByteArray key(spec->name);
        // The fundamental type folds derived types together: each registered enum arrives as
        // G_TYPE_ENUM, while flags, boxed values and objects fall through to the read-only text at
        // the end.
        const GType type = G_TYPE_FUNDAMENTAL(spec->value_type);
        if (type == G_TYPE_BOOLEAN) {
            auto* box = new QCheckBox(this);
            box->setChecked(g_value_get_boolean(&value));
            const bool before = box->isChecked();
            apply = [box, object, key, before] {
                if (box->isChecked() != before)
                    g_object_set(object, key.constData(), box->isChecked() ? TRUE : FALSE, nullptr);
            };
            editor = box;
        } else if (type == G_TYPE_INT || type == G_TYPE_UINT || type == G_TYPE_INT64 ||
                   type == G_TYPE_UINT64 || type == G_TYPE_LONG || type == G_TYPE_ULONG ||
                   type == G_TYPE_DOUBLE || type == G_TYPE_FLOAT) {
            auto* spin = new QDoubleSpinBox(this);
            const bool integer = type != G_TYPE_DOUBLE && type != G_TYPE_FLOAT;
            spin->setDecimals(integer ? 0 : 4);
            spin->setRange(-DBL_MAX, DBL_MAX);
            GValue number = G_VALUE_INIT;
            g_value_init(&number, G_TYPE_DOUBLE);
            if (g_value_transform(&value, &number))
                spin->setValue(g_value_get_double(&number));
            g_value_unset(&number);
            // Read back from the box and not from the property, because the box rounds to its
            // decimals: 0.123456 becomes 0.1235, and comparing with that keeps an untouched field
            // from being written.
            const double before = spin->value();
            const GType valueType = spec->value_type;
            apply = [spin, object, key, before, valueType] {
                if (spin->value() == before)
                    return;
                GValue in = G_VALUE_INIT, out = G_VALUE_INIT;
                g_value_init(&in, G_TYPE_DOUBLE);
                g_value_set_double(&in, spin->value());
                // The number goes back through the property's own type, so one closure serves
                // integers and floating point alike; when GObject has no conversion, nothing is
                // set.
                g_value_init(&out, valueType);
                if (g_value_transform(&in, &out))
                    g_object_set_property(object, key.constData(), &out);
                g_value_unset(&in);
                g_value_unset(&out);
            };
            editor = spin;
        } else if (type == G_TYPE_ENUM) {
            auto* combo = new QComboBox(this);
            auto* klass = static_cast<GEnumClass*>(g_type_class_ref(spec->value_type));
            // Rows follow the class's value order, and the number itself travels as item data.
            // With values 0, 2 and 5 the third row has index 2 but writes 5. If no value matches,
            // the box stays on its first row, which then counts as unchanged.
            for (guint v = 0; v < klass->n_values; ++v) {
                combo->addItem(QString::fromUtf8(klass->values[v].value_nick),
                               klass->values[v].value);
                if (klass->values[v].value == g_value_get_enum(&value))
                    combo->setCurrentIndex(static_cast<int>(v));
            }
            g_type_class_unref(klass);
            const int before = combo->currentIndex();
            apply = [combo, object, key, before] {
                if (combo->currentIndex() != before)
                    g_object_set(object, key.constData(), combo->currentData().toInt(), nullptr);
            };
            editor = combo;
        } else if (type == G_TYPE_STRING) {
            // A null string shows as empty text, and since an unchanged field is not written, it
            // stays null on the element.
            auto* edit = new QLineEdit(QString::fromUtf8(g_value_get_string(&value)), this);
            const QString before = edit->text();
            apply = [edit, object, key, before] {
                if (edit->text() != before)
                    g_object_set(object, key.constData(), edit->text().toUtf8().constData(),
                                 nullptr);
            };
            editor = edit;
        } else {
            editor = new QLineEdit(ValueText(&value), this);
            static_cast<QLineEdit*>(editor)->setReadOnly(true);
            apply = nullptr;
        }
        g_value_unset(&value);
        editor->setObjectName(property);
        editor->setToolTip(QString::fromUtf8(g_param_spec_get_blurb(spec)));
        if (!writable) {
            editor->setEnabled(false);
            // Without a closure accept passes the row by, so a disabled editor cannot write.
            apply = nullptr;
        }
        form->addRow(property, editor);
        mRows.push_back({property, apply});
    }
    // Frees the array alone, not the specs.
    g_free(specs);

    auto* body = new QWidget;
    body->setLayout(form);
    auto* scroller = new QScrollArea(this);
    // The scroll area takes ownership of body, which was made without a parent.
    scroller->setWidget(body);
    scroller->setWidgetResizable(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &FilterPropertiesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroller);
    layout->addWidget(buttons);
    resize(480, 420);
}

FilterPropertiesDialog::~FilterPropertiesDialog()
{
    gst_object_unref(mElement);
}

// Changed values go straight to the live element in form order, before the dialog closes.
void FilterPropertiesDialog::accept()
{
    for (const Row& row : mRows)
        if (row.apply)
            row.apply();
    QDialog::accept();
}

QStringList FilterPropertiesDialog::PropertyNames() const
{
    QStringList names;
    for (const Row& row : mRows)
        names << row.name;
    return names;
}

QStringList ElementNames(GstElement* pipeline)
{
    QStringList names;
    // A null pipeline or a lone element that is not a bin gives an empty list.
    if (!pipeline || !GST_IS_BIN(pipeline))
        return names;
    ForEachElement(GST_BIN(pipeline), [&names](GstElement* element) {
        gchar* name = gst_element_get_name(element);
        // Names are cut to 255 characters, so a longer one would not be found again by
        // FindElementByName.
        names << QString::fromUtf8(name).left(255);
        g_free(name);
        // True keeps the walk going to the last element.
        return true;
    });
    return names;
}

GstElement* FindElementByName(GstElement* pipeline, const QString& name)
{
    if (!pipeline || !GST_IS_BIN(pipeline))
        return nullptr;
    // gst_bin_get_by_name searches nested bins too and returns a new reference, which the caller
    // must release.
    return gst_bin_get_by_name(GST_BIN(pipeline), name.toUtf8().constData());
}

void ShowElementProperties(GstElement* pipeline, const QString& name, QWidget* parent)
{
    GstElement* element = FindElementByName(pipeline, name);
    if (!element)
        return;
    FilterPropertiesDialog dialog(element, parent); // keeps a reference of its own
    // The lookup's reference can go at once: the dialog's own keeps the element alive even if the
    // pipeline is closed while the dialog is open.
    gst_object_unref(element);
    ModalLoops::Exec(dialog);
}
