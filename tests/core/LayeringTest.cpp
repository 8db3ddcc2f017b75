// The layers of src/ and the direction of their includes.
//
// From the bottom: platform, connection, core, the protocol modules
// (settings, downloads, diagnostics, fleet and the printer list's files),
// window support (gui/), the windows (Form* and Gui* files, settings/windows/),
// and on top the main window and pellumctl. A file may include its own layer
// and the layers below it, never one above. Files below window support use no
// Qt Widgets or Qt Gui header, so pellumctl and the tests link them without a
// display.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

enum Layer {
    Platform = 0,
    Connection,
    Core,
    Protocol,
    WindowSupport,
    Window,
    Top,
    Unknown,
};

const char* LayerName(Layer layer) {
    static const char* const names[] = {"platform",       "connection", "core", "protocol module",
                                        "window support", "window",     "top",  "unknown"};
    return names[layer];
}

// `path` is relative to src/, e.g. "settings/windows/FormParaSetEngine.cpp".
Layer LayerOf(const QString& path) {
    const QString area = path.section(QLatin1Char('/'), 0, 0);
    const QString name = QFileInfo(path).fileName();
    const bool windowFile =
        name.startsWith(QLatin1String("Form")) || name.startsWith(QLatin1String("Gui"));
    if (area == QLatin1String("platform"))
        return Platform;
    if (area == QLatin1String("connection"))
        return Connection;
    if (area == QLatin1String("core"))
        return Core;
    if (area == QLatin1String("gui"))
        return WindowSupport;
    if (area == QLatin1String("cli") || name == QLatin1String("main.cpp"))
        return Top;
    if (area == QLatin1String("shell"))
        return windowFile ? Top : Protocol;
    if (area == QLatin1String("settings") || area == QLatin1String("downloads") ||
        area == QLatin1String("diagnostics") || area == QLatin1String("fleet")) {
        if (windowFile || path.startsWith(QLatin1String("settings/windows/")))
            return Window;
        return Protocol;
    }
    return Unknown;
}

struct Include {
    QString file;
    int line = 0;
    QString target;
    bool angled = false;
};

QList<Include> IncludesOf(const QString& root, const QString& relative) {
    static const QRegularExpression directive(
        QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    QList<Include> out;
    QFile file(root + QLatin1Char('/') + relative);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    int lineNo = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        ++lineNo;
        const auto m = directive.match(line);
        if (m.hasMatch())
            out.append({relative, lineNo, m.captured(2), m.captured(1) == QLatin1String("<")});
    }
    return out;
}

QStringList SourceFiles(const QString& root) {
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A header of Qt Widgets or Qt Gui, by looking it up in those modules'
// include folders.
bool IsWidgetOrGuiHeader(const QString& target) {
    const QString name = target.section(QLatin1Char('/'), -1);
    if (target.startsWith(QLatin1String("QtWidgets/")) ||
        target.startsWith(QLatin1String("QtGui/")))
        return true;
    for (const char* dir : {PELLUM_QT_WIDGETS_INCLUDE, PELLUM_QT_GUI_INCLUDE})
        if (QFileInfo::exists(QString::fromUtf8(dir) + QLatin1Char('/') + name))
            return true;
    return false;
}

TEST(Layering, EveryFileOfSrcHasALayer) {
    QStringList unknown;
    for (const QString& file : SourceFiles(QStringLiteral(PELLUM_SRC_DIR)))
        if (LayerOf(file) == Unknown)
            unknown << file;
    EXPECT_TRUE(unknown.isEmpty())
        << "files in no known layer: " << unknown.join(QStringLiteral(", ")).toStdString();
}

TEST(Layering, NoFileIncludesAHigherLayer) {
    const QString root = QStringLiteral(PELLUM_SRC_DIR);
    QStringList problems;
    for (const QString& file : SourceFiles(root)) {
        const Layer from = LayerOf(file);
        for (const Include& inc : IncludesOf(root, file)) {
            if (inc.angled || !QFileInfo::exists(root + QLatin1Char('/') + inc.target))
                continue; // a system header, or a library's (sdk/) own
            const Layer to = LayerOf(inc.target);
            if (to > from)
                problems << QStringLiteral("%1:%2 (%3) includes %4 (%5)")
                                .arg(file)
                                .arg(inc.line)
                                .arg(QLatin1String(LayerName(from)), inc.target,
                                     QLatin1String(LayerName(to)));
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(Layering, ProtocolCodeIncludesNoWidgetOrGuiHeader) {
    const QString root = QStringLiteral(PELLUM_SRC_DIR);
    QStringList problems;
    for (const QString& file : SourceFiles(root)) {
        if (LayerOf(file) > Protocol)
            continue;
        for (const Include& inc : IncludesOf(root, file))
            if (IsWidgetOrGuiHeader(inc.target))
                problems << QStringLiteral("%1:%2 includes <%3>")
                                .arg(file)
                                .arg(inc.line)
                                .arg(inc.target);
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

// The check itself: the layer of a few paths, and that a fault is seen.
TEST(Layering, LayersOfKnownPaths) {
    struct Case {
        const char* path;
        Layer layer;
    } const cases[] = {
        {"platform/Delay.h", Platform},
        {"connection/Backend.h", Connection},
        {"core/PrinterSession.h", Core},
        {"settings/ParameterBlock.h", Protocol},
        {"settings/windows/FormParaSetEngine.h", Window},
        {"downloads/FormDLFile.h", Window},
        {"downloads/GuiDownloadCommon.h", Window},
        {"diagnostics/HexText.h", Protocol},
        {"gui/GuiDialogs.h", WindowSupport},
        {"shell/PrinterList.h", Protocol},
        {"shell/FormMain_Label_Dealer.h", Top},
        {"shell/main.cpp", Top},
        {"cli/CliCommon.h", Top},
        {"elsewhere/Thing.h", Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayerOf(QString::fromLatin1(c.path)), c.layer) << c.path;
    EXPECT_TRUE(IsWidgetOrGuiHeader(QStringLiteral("QDialog")));
    EXPECT_TRUE(IsWidgetOrGuiHeader(QStringLiteral("QImage")));
    EXPECT_FALSE(IsWidgetOrGuiHeader(QStringLiteral("QByteArray")));
    EXPECT_FALSE(IsWidgetOrGuiHeader(QStringLiteral("vector")));
}

} // namespace
