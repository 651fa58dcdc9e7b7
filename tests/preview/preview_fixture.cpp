// A window with nothing but the preview, driven by the real editor over a
// catalogue template: for looking at the picture under Xvfb and driving it
// with xdotool. Prints the preview's events on standard output.
//
//   preview_fixture [template-id] [--size 1360x860] [--view top] [--select ID]
//                   [--no-bed] [--grab shot.png] [--snapshot thumb.txt]
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <iostream>

#include "catalogue/catalogue.h"
#include "editor/editor_app.h"
#include "lettering/font.h"
#include "ui/preview/preview_viewer.h"

namespace {

using namespace kantholz;

// Stands in for the editor's form side: every override ignores its input except renderSummary,
// which prints the summary's size text as a "size …" line so a script driving the fixture can read
// it from standard output.
struct QuietView : editor::EditorView {
  void showTemplate(const TemplateDef&) override {}
  void renderForm(const TemplateDef&, const ParamValues&) override {}
  void renderElements(const ElementList&, const std::optional<std::string>&) override {}
  void renderPrint(const std::optional<editor::PrintPanel>&) override {}
  void renderNotes(const std::vector<std::string>&) override {}
  void renderSummary(const editor::Summary& s) override { std::cout << "size " << s.sizeText << std::endl; }
  void setBusy(bool) override {}
  void markPreset(const std::string&) override {}
  void setHistoryButtons(bool, bool) override {}
  void setTitles(const editor::ProjectLine&, const std::string&) override {}
};

// Each toast becomes a "toast …" line on standard output; the second flag of show is ignored.
struct PrintingToast : editor::Toast {
  void show(const std::string& text, bool) override { std::cout << "toast " << text << std::endl; }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addPositionalArgument("template", "template id (default: plate)");
  parser.addOptions({{"size", "window size WxH", "size", "1360x860"},
                     {"view", "camera preset", "name"},
                     {"select", "select this element (id or kind)", "id"},
                     {"no-bed", "hide the print bed"},
                     {"grab", "save the picture and quit", "file"},
                     {"snapshot", "write the thumbnail's data URI and quit", "file"}});
  parser.process(app);
  // Without a positional argument the "plate" template is shown.
  const QString id = parser.positionalArguments().value(0, "plate");
  // The size text is split at 'x'; a part that is missing or not a number turns into 0 through
  // toInt when the window is resized below.
  const QStringList wh = parser.value("size").split('x');

  // The font is held here for the whole run because BuildContext only receives its raw pointer.
  const std::unique_ptr<lettering::Font> font = lettering::loadLetteringFont();
  const TemplateDef* def = findTemplate(id.toStdString());
  // An unknown id ends the run with exit code 2 before any window is shown.
  if (!def) {
    std::cerr << "unknown template " << id.toStdString() << std::endl;
    return 2;
  }

  editor::MemorySettingsStore settings;
  QuietView view;
  PrintingToast toast;
  ui::PreviewViewer viewer;
  viewer.setWindowTitle("Kantholz Vorschau");
  viewer.resize(wh.value(0).toInt(), wh.value(1).toInt());
  // settings, view, toast and viewer are declared before the editor, so they are destroyed after
  // it and outlive every call it makes into them.
  editor::EditorApp editor(BuildContext{font.get()}, settings, viewer, view, toast);
  // Each of the three viewer signals is first echoed to standard output as a one-word event line,
  // then forwarded to the editor, which does the actual change.
  QObject::connect(&viewer, &ui::PreviewViewer::elementSelected, [&](const std::optional<std::string>& el) {
    std::cout << "select " << el.value_or("-") << std::endl;
    editor.selectFromPreview(el);
  });
  QObject::connect(&viewer, &ui::PreviewViewer::elementMoved, [&](const std::string& el, double dx, double dy) {
    std::cout << "move " << el << ' ' << dx << ' ' << dy << std::endl;
    editor.moveElement(el, dx, dy);
  });
  QObject::connect(&viewer, &ui::PreviewViewer::elementScaled, [&](const std::string& el, double f) {
    std::cout << "scale " << el << ' ' << f << std::endl;
    editor.scaleElement(el, f);
  });

  viewer.show();
  // The template is chosen only after the viewer is shown, and the view preset, the selection and
  // the bed option are applied after that.
  editor.select(*def);
  if (parser.isSet("view")) viewer.view(parser.value("view").toStdString());
  // Element ids are generated anew on each start, so a script can also name a kind; the first
  // element whose id or kind matches is selected and the search stops.
  if (parser.isSet("select")) {
    // By id or by kind (ids are new on every start).
    const std::string wanted = parser.value("select").toStdString();
    for (const PlateElement& e : editor.elements())
      if (e.id() == wanted || e.kind() == wanted) {
        editor.selectElement(e.id());
        break;
      }
  }
  if (parser.isSet("no-bed")) viewer.setBedVisible(false);
  // Every element is listed as "element <id> <kind>" so a script can learn the ids of this run.
  for (const PlateElement& e : editor.elements()) std::cout << "element " << e.id() << ' ' << e.kind() << std::endl;

  // Without --grab or --snapshot the window stays open until it is closed; with either, a one-shot
  // timer gives the viewer 300 ms to draw first.
  if (parser.isSet("grab") || parser.isSet("snapshot")) {
    QTimer::singleShot(300, [&] {
      // A render error is reported on standard error, but the picture and the thumbnail are still
      // written.
      if (!viewer.renderError().isEmpty()) std::cerr << viewer.renderError().toStdString() << std::endl;
      if (parser.isSet("grab")) viewer.grabFramebuffer().save(parser.value("grab"));
      if (parser.isSet("snapshot")) {
        QFile out(parser.value("snapshot"));
        // If the snapshot file cannot be opened nothing is written, and the application still
        // quits.
        if (out.open(QIODevice::WriteOnly)) out.write(viewer.snapshot().toLatin1());
      }
      app.quit();
    });
  }
  return app.exec();
}
