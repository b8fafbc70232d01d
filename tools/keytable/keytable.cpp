// Writes the key tables of the help page and of the manual page from the command table, so
// that what they say is what the keys do:
//
//   marvolin_keytable html|man TEMPLATE OUTPUT
//
// The line "@KEYS@" of TEMPLATE becomes the table's rows (HTML table rows, or troff .TP
// entries); the rest is copied as it is.
#include "platform/CommandTable.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace {
QString Where(unsigned places)
{
    if ((places & KeyAlways) == KeyAlways)
        return QStringLiteral("always");
    if ((places & KeyWithSource) == KeyWithSource)
        return QStringLiteral("files and discs");
    return places & KeyWithDisc ? QStringLiteral("discs") : QStringLiteral("files");
}

QString KeyName(char key)
{
    return key == ' ' ? QStringLiteral("space") : QString(QLatin1Char(key));
}

// Every key and what it does, in the table's order, then the keys of every player.
QList<KeyNote> Rows()
{
    QList<KeyNote> rows;
    for (const CommandInfo& info : AllCommands())
        if (info.key)
            rows.append({KeyName(info.key), QString::fromLatin1(info.menuText).remove(u'&'),
                         Where(info.keyPlaces)});
    for (const KeyNote& note : PlayerKeys())
        rows.append(note);
    return rows;
}

QString Html(const QList<KeyNote>& rows)
{
    QStringList lines;
    for (const KeyNote& row : rows)
        lines << QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                     .arg(row.keys.toHtmlEscaped(), row.does.toHtmlEscaped(),
                          row.where.toHtmlEscaped());
    return lines.join(u'\n');
}

// troff: a leading dot or quote would be a request, a hyphen a minus sign, a backslash an
// escape.
QString Troff(QString text)
{
    text.replace(u'\\', QLatin1String("\\e")).replace(u'-', QLatin1String("\\-"));
    if (text.startsWith(u'.') || text.startsWith(u'\''))
        text.prepend(QLatin1String("\\&"));
    return text;
}

QString Man(const QList<KeyNote>& rows)
{
    QStringList lines;
    for (const KeyNote& row : rows)
        lines << QStringLiteral(".TP") << QStringLiteral(".B ") + Troff(row.keys)
              << QStringLiteral("%1 (%2).").arg(Troff(row.does), Troff(row.where));
    return lines.join(u'\n');
}
} // namespace

int main(int argc, char** argv)
{
    const QStringList args = [&] {
        QStringList out;
        for (int i = 1; i < argc; ++i)
            out << QString::fromLocal8Bit(argv[i]);
        return out;
    }();
    if (args.size() != 3 || (args[0] != QLatin1String("html") && args[0] != QLatin1String("man"))) {
        QTextStream(stderr) << "usage: marvolin_keytable html|man TEMPLATE OUTPUT\n";
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "marvolin_keytable: cannot read " << args[1] << "\n";
        return 1;
    }
    const QString rows = args[0] == QLatin1String("html") ? Html(Rows()) : Man(Rows());
    QString text = QString::fromUtf8(in.readAll());
    if (!text.contains(QLatin1String("\n@KEYS@\n"))) {
        QTextStream(stderr) << "marvolin_keytable: no @KEYS@ line in " << args[1] << "\n";
        return 1;
    }
    text.replace(QLatin1String("\n@KEYS@\n"), u'\n' + rows + u'\n');
    QFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
        QTextStream(stderr) << "marvolin_keytable: cannot write " << args[2] << "\n";
        return 1;
    }
    return 0;
}
