// The yardstick for the start-up benchmark: a Qt Widgets program that only shows an
// empty window; with --text a window with a label and a line edit (which loads the
// fonts and the text widgets, as every window with text must); with --programmer-size
// that window as large as the programmer's, whose pixels the window system keeps too.
// Once the window has painted its first frame and the event loop has turned, it writes
// "pid minimal" to ORMID_STATUS_FILE (if set) the way the programmer reports its start-up,
// then runs until it is ended.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <utility>

#include "editors/panel_grid.h"

namespace {

void writeStatusFile(const QString& path)
{
    QSaveFile file(path); // a temporary file renamed over `path`, as the programmer does
    const QByteArray line = QByteArray::number(QCoreApplication::applicationPid()) + " minimal\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size() || !file.commit())
        std::fprintf(stderr, "minimal-window: cannot write %s\n", qPrintable(path));
}

// Writes the status file once the window has painted its first frame and the event loop
// has turned, then removes itself; it watches every widget of the window, as the
// programmer's reporter does.
class FirstFrameReporter final : public QObject {
public:
    FirstFrameReporter(QString path, QWidget& window) : QObject(&window), path_(std::move(path)), window_(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == &window_) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                writeStatusFile(path_);
                deleteLater();
            });
        }
        return false;
    }

private:
    QString path_;
    QWidget& window_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QWidget window;
    if (arguments.contains(QStringLiteral("--text"))) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Ormid Programmer")));
        layout->addWidget(new QLineEdit(QStringLiteral("Ormid")));
    }
    if (arguments.contains(QStringLiteral("--programmer-size")))
        window.setFixedSize(ormid::panelGrid::kWidth, ormid::panelGrid::kHeight);
    if (const QString statusFile = qEnvironmentVariable("ORMID_STATUS_FILE"); !statusFile.isEmpty())
        new FirstFrameReporter(statusFile, window); // the window owns it
    window.show();
    return app.exec();
}
