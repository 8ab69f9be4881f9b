/*
 * Builds a form from a text layout: it creates the components, applies their settings and binds
 * events to the form's handlers. Each line is split into tokens; the first is form, object, end or
 * a setting's name, and a setting's other tokens go to its setter as Args. A registry maps class
 * names to a factory and a table of setters, and LoadFormLayout keeps a stack so that a setting
 * reaches the innermost open component. Handlers have to be registered before loading, because
 * event lines look them up at once.
 */
#include "Layout.h"

#include "ComPort.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <QString>
#include <functional>
#include <map>
#include <sstream>

namespace {

// The kind is kept beside the characters so that a quoted "5" is a text and a bare 5 a number.
struct Token {
  enum Kind { Word, Number, Text } kind;
  std::string value; // GBK for texts
};

// Carries only what is wrong; LoadFormLayout catches it and adds the layout's name and the line
// number.
class LoadError {
public:
  explicit LoadError(std::string message) : message(std::move(message)) {}
  std::string message;
};

// Splits one line at blanks. Bounds 8 -16 gives a Word and two Numbers, and a quoted part gives
// one Text with its blanks kept. A # has no meaning here; the caller tests for it.
std::vector<Token> tokenize(const std::string &line) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '"') {
      std::string utf8;
      for (++i;; ++i) {
        if (i >= line.size())
          throw LoadError("a text has no closing quote");
        if (line[i] == '"')
          break;
        // After a backslash, r, n and t give control characters and another character stands for
        // itself, which is how a quote or a backslash gets into a text. A backslash ending the
        // line is taken as it is, and the missing quote is then reported.
        if (line[i] == '\\' && i + 1 < line.size()) {
          char e = line[++i];
          utf8 += e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          utf8 += line[i];
        }
      }
      ++i;
      // The whole text is gathered as UTF-8 first, since a character of several bytes can only be
      // converted once all of them are there.
      tokens.push_back(
          {Token::Text, QStringToGbk(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())))});
    } else {
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        ++i;
      std::string word = line.substr(start, i - start);
      // A digit is required, so a lone minus sign stays a Word.
      bool number = !word.empty() && word.find_first_not_of("-0123456789") == std::string::npos &&
                    word.find_first_of("0123456789") != std::string::npos;
      tokens.push_back({number ? Token::Number : Token::Word, word});
    }
  }
  return tokens;
}

// The values after a setting's name.
class Args {
public:
  Args(std::string name, std::vector<Token> tokens) : name_(std::move(name)), tokens_(std::move(tokens)) {}
  size_t Count() const { return tokens_.size(); }
  void Expect(size_t count) const {
    if (tokens_.size() != count)
      fail("takes " + std::to_string(count) + " value(s)");
  }
  int Int(size_t i) const { return std::stoi(at(i, Token::Number, "a number").value); }
  const std::string &Text(size_t i) const { return at(i, Token::Text, "a quoted text").value; }
  const std::string &Word(size_t i) const { return at(i, Token::Word, "a word").value; }
  bool Bool(size_t i) const {
    const std::string &w = Word(i);
    if (w != "true" && w != "false")
      fail("takes true or false");
    return w == "true";
  }
  template <class E> E Enum(size_t i, const std::map<std::string, E> &names) const {
    auto it = names.find(Word(i));
    if (it == names.end())
      fail("has no value " + Word(i));
    return it->second;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (size_t i = 0; i < Count(); ++i)
      texts.push_back(Text(i));
    return texts;
  }
  [[noreturn]] void fail(const std::string &what) const { throw LoadError(name_ + " " + what); }

private:
  // Positions count from 0 in the code and from 1 in the message: Bounds with a word in second
  // place reports "Bounds needs a number as value 2".
  const Token &at(size_t i, Token::Kind kind, const char *what) const {
    if (i >= tokens_.size() || tokens_[i].kind != kind)
      fail("needs " + std::string(what) + " as value " + std::to_string(i + 1));
    return tokens_[i];
  }
  std::string name_;
  std::vector<Token> tokens_;
};

const std::map<std::string, TColor> colorNames = {{"clBlack", clBlack},
                                                  {"clRed", clRed},
                                                  {"clBlue", clBlue},
                                                  {"clGray", clGray},
                                                  {"clWhite", clWhite},
                                                  {"clBtnFace", clBtnFace},
                                                  {"clWindowText", clWindowText}};

// Binds an event to the form's handler of that name and kind.
template <class Event> Event handlerFor(TForm &form, const Args &args) {
  args.Expect(1);
  const THandler *handler = form.FindHandler(args.Word(0));
  if (!handler)
    throw LoadError("no handler named " + args.Word(0));
  // The variant records the event type the handler was registered with; get_if gives null for
  // another one, so a key press handler cannot end up on the form's OnCreate.
  const Event *event = std::get_if<Event>(handler);
  if (!event)
    throw LoadError("handler " + args.Word(0) + " does not fit this event");
  return *event;
}

using Setter = std::function<void(TComponent &, const Args &, TForm &)>;

struct ClassInfo {
  std::function<TComponent *(TComponent *owner)> create;
  std::map<std::string, Setter> setters;
};

// Fills a ClassInfo with setters for class T and hides the cast from TComponent. The cast is
// unchecked: it holds only because a setter is looked up in the table of the class whose factory
// made the component. The builder keeps a reference, so its copies write to the same ClassInfo,
// which must outlive them.
template <class T> class ClassBuilder {
public:
  explicit ClassBuilder(ClassInfo &info) : info_(info) {}
  ClassBuilder &Set(const char *name, std::function<void(T &, const Args &)> apply) {
    info_.setters[name] = [apply](TComponent &c, const Args &a, TForm &) { apply(static_cast<T &>(c), a); };
    return *this;
  }
  // Owner is deduced apart from T because a pointer to an inherited member names the class that
  // declares it, not the class it was reached through.
  template <class Event, class Owner> ClassBuilder &On(const char *name, Event Owner::*event) {
    info_.setters[name] = [event](TComponent &c, const Args &a, TForm &form) {
      static_cast<T &>(c).*event = handlerFor<Event>(form, a);
    };
    return *this;
  }

private:
  ClassInfo &info_;
};

// Takes a name, a height and then words in either order: after the name, 16 bold clRed gives a
// height of 16, bold and red. A word other than bold must be a colour name, or Enum raises.
TFont parseFont(const Args &a) {
  TFont font;
  font.name = a.Text(0);
  font.height = a.Int(1);
  for (size_t i = 2; i < a.Count(); ++i) {
    if (a.Word(i) == "bold")
      font.bold = true;
    else
      font.color = a.Enum(i, colorNames);
  }
  return font;
}

// Adds the settings that control classes share and returns the builder, so that a class's own
// settings can be chained on.
template <class T> ClassBuilder<T> control(ClassInfo &info) {
  ClassBuilder<T> b(info);
  b.Set("Bounds",
        [](T &c, const Args &a) {
          a.Expect(4);
          c.SetBounds(a.Int(0), a.Int(1), a.Int(2), a.Int(3));
        })
      .Set("Caption", [](T &c, const Args &a) { c.SetCaption(a.Text(0)); })
      .Set("Hint", [](T &c, const Args &a) { c.SetHint(a.Text(0)); })
      .Set("Visible", [](T &c, const Args &a) { c.SetVisible(a.Bool(0)); })
      .Set("Enabled", [](T &c, const Args &a) { c.SetEnabled(a.Bool(0)); })
      .Set("Font", [](T &c, const Args &a) { c.SetFont(parseFont(a)); })
      .Set("Color", [](T &c, const Args &a) { c.SetColor(a.Enum(0, colorNames)); })
      .Set("Cursor",
           [](T &c, const Args &a) {
             c.SetCursor(a.Enum<TCursor>(0, {{"crDefault", crDefault}, {"crHandPoint", crHandPoint}}));
           })
      .Set("TabOrder", [](T &c, const Args &a) { c.SetTabOrder(a.Int(0)); })
      .On("OnClick", &T::OnClick)
      .On("OnDblClick", &T::OnDblClick)
      .On("OnExit", &T::OnExit);
  return b;
}

template <class T> void itemsControl(ClassBuilder<T> b) {
  b.Set("Items", [](T &c, const Args &a) {
     for (const std::string &text : a.Texts())
       c.Items()->Add(text);
   }).Set("ItemIndex", [](T &c, const Args &a) { c.SetItemIndex(a.Int(0)); });
}

// Sets the factory only. The setters come from a separate builder call on the same entry, and both
// must name the same class, since the setters cast without a check.
template <class T> void add(std::map<std::string, ClassInfo> &registry, const char *name) {
  registry[name].create = [](TComponent *owner) { return new T(owner); };
}

std::map<std::string, ClassInfo> buildRegistry() {
  // References to a map's entries stay valid while others are inserted, so the builders can hold
  // on to theirs.
  std::map<std::string, ClassInfo> r;
  add<TButton>(r, "TButton");
  control<TButton>(r["TButton"]);
  add<TGroupBox>(r, "TGroupBox");
  control<TGroupBox>(r["TGroupBox"]);
  add<TLabel>(r, "TLabel");
  control<TLabel>(r["TLabel"]).Set("AutoSize", [](TLabel &c, const Args &a) { c.SetAutoSize(a.Bool(0)); });
  add<TEdit>(r, "TEdit");
  control<TEdit>(r["TEdit"])
      .Set("Text", [](TEdit &c, const Args &a) { c.SetText(a.Text(0)); })
      .Set("MaxLength", [](TEdit &c, const Args &a) { c.SetMaxLength(a.Int(0)); })
      .Set("CharCase", [](TEdit &c, const Args &a) {
        c.SetCharCase(a.Enum<TEditCharCase>(0, {{"ecNormal", ecNormal}, {"ecUpperCase", ecUpperCase}}));
      });
  add<TMemo>(r, "TMemo");
  control<TMemo>(r["TMemo"])
      .Set("Lines",
           [](TMemo &c, const Args &a) {
             for (const std::string &text : a.Texts())
               c.Lines()->Add(text);
           })
      .Set("WordWrap", [](TMemo &c, const Args &a) { c.SetWordWrap(a.Bool(0)); })
      .Set("ScrollBars", [](TMemo &c, const Args &a) { c.SetScrollBars(a.Bool(0)); });
  add<TCheckBox>(r, "TCheckBox");
  control<TCheckBox>(r["TCheckBox"]).Set("Checked", [](TCheckBox &c, const Args &a) { c.SetChecked(a.Bool(0)); });
  add<TComboBox>(r, "TComboBox");
  // Kept in a variable because it is used twice; itemsControl gets a copy of the builder, which
  // still fills this same entry.
  auto combo = control<TComboBox>(r["TComboBox"]);
  combo.Set("ItemHeight", [](TComboBox &c, const Args &a) { c.SetItemHeight(a.Int(0)); });
  itemsControl(combo);
  add<TListBox>(r, "TListBox");
  auto list = control<TListBox>(r["TListBox"]);
  list.Set("ItemHeight", [](TListBox &c, const Args &a) { c.SetItemHeight(a.Int(0)); });
  itemsControl(list);
  add<TRadioGroup>(r, "TRadioGroup");
  itemsControl(control<TRadioGroup>(r["TRadioGroup"]));
  add<TImage>(r, "TImage");
  control<TImage>(r["TImage"])
      .Set("Picture", [](TImage &c, const Args &a) { c.LoadPicture(a.Text(0)); })
      .Set("Stretch", [](TImage &c, const Args &a) { c.SetStretch(a.Bool(0)); })
      .Set("AutoSize", [](TImage &c, const Args &a) { c.SetAutoSize(a.Bool(0)); });
  add<TShape>(r, "TShape");
  control<TShape>(r["TShape"])
      .Set("PenColor", [](TShape &c, const Args &a) { c.SetPenColor(a.Enum(0, colorNames)); })
      .Set("BrushColor", [](TShape &c, const Args &a) { c.SetBrushColor(a.Enum(0, colorNames)); });
  add<TStatusBar>(r, "TStatusBar");
  control<TStatusBar>(r["TStatusBar"]).Set("Panels", [](TStatusBar &c, const Args &a) {
    std::vector<int> widths;
    for (size_t i = 0; i < a.Count(); ++i)
      widths.push_back(a.Int(i));
    c.SetPanelWidths(widths);
  });
  add<TTimer>(r, "TTimer");
  // A timer is no TControl, so it starts from a bare builder and knows no Bounds, Caption or other
  // control settings.
  ClassBuilder<TTimer>(r["TTimer"])
      .Set("Interval", [](TTimer &c, const Args &a) { c.SetInterval(a.Int(0)); })
      .Set("Enabled", [](TTimer &c, const Args &a) { c.SetEnabled(a.Bool(0)); })
      .On("OnTimer", &TTimer::OnTimer);
  add<TComPort>(r, "TComPort");
  ClassBuilder<TComPort>(r["TComPort"])
      .Set("Port", [](TComPort &c, const Args &a) { c.SetPort(a.Text(0)); })
      .Set("BaudRate",
           [](TComPort &c, const Args &a) {
             std::optional<TBaudRate> rate = BaudRateByName(a.Word(0));
             if (!rate)
               a.fail("has no value " + a.Word(0));
             c.SetBaudRate(*rate);
           })
      .Set("Parity",
           [](TComPort &c, const Args &a) {
             c.SetParityBits(a.Enum<TParityBits>(
                 0,
                 {{"prNone", prNone}, {"prOdd", prOdd}, {"prEven", prEven}, {"prMark", prMark}, {"prSpace", prSpace}}));
           })
      .Set("ParityCheck", [](TComPort &c, const Args &a) { c.SetParityCheck(a.Bool(0)); })
      .Set("StopBits",
           [](TComPort &c, const Args &a) {
             c.SetStopBits(a.Enum<TStopBits>(0, {{"sbOneStopBit", sbOneStopBit},
                                                 {"sbOne5StopBits", sbOne5StopBits},
                                                 {"sbTwoStopBits", sbTwoStopBits}}));
           })
      .Set("DataBits",
           [](TComPort &c, const Args &a) {
             c.SetDataBits(a.Enum<TDataBits>(
                 0, {{"dbFive", dbFive}, {"dbSix", dbSix}, {"dbSeven", dbSeven}, {"dbEight", dbEight}}));
           })
      .Set("OutCTSFlow", [](TComPort &c, const Args &a) { c.SetOutCTSFlow(a.Bool(0)); })
      .Set("OutDSRFlow", [](TComPort &c, const Args &a) { c.SetOutDSRFlow(a.Bool(0)); })
      .Set("ControlDTR",
           [](TComPort &c, const Args &a) {
             c.SetControlDTR(a.Enum<TDTRFlowControl>(
                 0, {{"dtrDisable", dtrDisable}, {"dtrEnable", dtrEnable}, {"dtrHandshake", dtrHandshake}}));
           })
      .Set("ControlRTS",
           [](TComPort &c, const Args &a) {
             c.SetControlRTS(a.Enum<TRTSFlowControl>(0, {{"rtsDisable", rtsDisable},
                                                         {"rtsEnable", rtsEnable},
                                                         {"rtsHandshake", rtsHandshake},
                                                         {"rtsToggle", rtsToggle}}));
           })
      .Set("XonXoffOut", [](TComPort &c, const Args &a) { c.SetXonXoffOut(a.Bool(0)); })
      .Set("XonXoffIn", [](TComPort &c, const Args &a) { c.SetXonXoffIn(a.Bool(0)); })
      .On("OnRxChar", &TComPort::OnRxChar)
      .On("OnError", &TComPort::OnError)
      .On("OnRing", &TComPort::OnRing)
      .On("OnAfterClose", &TComPort::OnAfterClose);
  return r;
}

const std::map<std::string, ClassInfo> &registry() {
  // Built on the first call and then shared by all layouts; it is const, so the ClassInfo pointers
  // on the level stack stay valid.
  static const std::map<std::string, ClassInfo> r = buildRegistry();
  return r;
}

// The form is a control too and takes the common settings beside its own. create stays empty
// because LoadFormLayout is handed a form that already exists.
ClassInfo formClass() {
  ClassInfo info;
  control<TForm>(info)
      .Set("ClientSize",
           [](TForm &f, const Args &a) {
             a.Expect(2);
             f.SetClientSize(a.Int(0), a.Int(1));
           })
      .Set("BorderStyle",
           [](TForm &f, const Args &a) {
             f.SetBorderStyle(a.Enum<TBorderStyle>(
                 0, {{"bsSingle", bsSingle}, {"bsDialog", bsDialog}, {"bsNone", bsNone}, {"bsSizeable", bsSizeable}}));
           })
      .Set("BorderIcons",
           [](TForm &f, const Args &a) {
             // Without biSystemMenu among the words, or with no words at all, the form gets no
             // system menu; other words are passed over.
             bool systemMenu = false;
             for (size_t i = 0; i < a.Count(); ++i)
               systemMenu |= a.Word(i) == "biSystemMenu";
             f.SetBorderIcons(systemMenu);
           })
      .Set("Position",
           [](TForm &f, const Args &a) {
             f.SetPosition(a.Enum<TPosition>(0, {{"poDesigned", poDesigned},
                                                 {"poDesktopCenter", poDesktopCenter},
                                                 {"poScreenCenter", poScreenCenter}}));
           })
      .Set("KeyPreview", [](TForm &f, const Args &a) { f.SetKeyPreview(a.Bool(0)); })
      .Set("TransparentColor", [](TForm &f, const Args &a) { f.SetTransparentColor(a.Enum(0, colorNames)); })
      .On("OnCreate", &TForm::OnCreate)
      .On("OnShow", &TForm::OnShow)
      .On("OnDestroy", &TForm::OnDestroy)
      .On("OnClose", &TForm::OnClose)
      .On("OnKeyPress", &TForm::OnKeyPress);
  return info;
}

// One level of the layout being read: a component and its setter table.
struct Level {
  TComponent *component;
  const ClassInfo *info;
};

} // namespace

// Reads the layout line by line. After form, a line such as object TEdit edName opens a component,
// setting lines fill it, further objects nest inside it and end closes it; the end that empties
// the stack closes the form. The first fault stops the reading, and what was applied before it is
// not undone.
void LoadFormLayout(TForm &form, const AnsiString &layoutName, const std::string &utf8Text) {
  static const ClassInfo formInfo = formClass();
  std::vector<Level> stack;
  std::istringstream in(utf8Text);
  std::string line;
  int lineNumber = 0;
  bool formEnded = false;
  try {
    while (std::getline(in, line)) {
      ++lineNumber;
      std::vector<Token> tokens = tokenize(line);
      // Blank lines and comments leave here before the other tests, so they may also stand before
      // form and after the last end.
      if (tokens.empty() || tokens[0].value.starts_with("#"))
        continue;
      const std::string &head = tokens[0].value;
      if (formEnded)
        throw LoadError("text after the form's end");
      if (stack.empty()) {
        if (head != "form" || tokens.size() != 1)
          throw LoadError("a layout begins with the line form");
        stack.push_back({&form, &formInfo});
      } else if (head == "object") {
        if (tokens.size() != 3)
          throw LoadError("object takes a class and a name");
        auto it = registry().find(tokens[1].value);
        if (it == registry().end())
          throw LoadError("unknown class " + tokens[1].value);
        // Names are unique in the whole form, not per parent, because Bind and this search find a
        // component by name alone.
        if (form.FindComponent(tokens[2].value))
          throw LoadError("a second component named " + tokens[2].value);
        TComponent *component = it->second.create(&form);
        component->SetName(tokens[2].value);
        // A component that is not a control gets no parent but still opens a level, so its
        // settings and its end are read the same way.
        if (auto *control = dynamic_cast<TControl *>(component)) {
          auto *parent = dynamic_cast<TControl *>(stack.back().component);
          if (!parent)
            throw LoadError(tokens[2].value + " cannot stand inside a component that is not a control");
          control->SetParent(parent);
        }
        stack.push_back({component, &it->second});
      } else if (head == "end") {
        // Loaded runs when a control's settings and children are complete: a status bar arranges
        // its panels here, whichever of Bounds and Panels came first.
        if (auto *control = dynamic_cast<TControl *>(stack.back().component))
          control->Loaded();
        stack.pop_back();
        formEnded = stack.empty();
      } else {
        auto it = stack.back().info->setters.find(head);
        if (it == stack.back().info->setters.end())
          throw LoadError("unknown setting " + head);
        // The setter acts at once, so settings take effect in the order of the lines; in a form,
        // ClientSize has to come before a BorderStyle that fixes the size.
        it->second(*stack.back().component, Args(head, {tokens.begin() + 1, tokens.end()}), form);
      }
    }
    if (!formEnded)
      throw LoadError("the layout ends before its last end");
  } catch (const LoadError &error) {
    // LoadError is no Exception, so there are two handlers: this one for faults in the layout's
    // text, the next for those raised by the components, such as a picture that cannot be loaded.
    throw ELayoutError("layout " + layoutName + ": line " + std::to_string(lineNumber) + ": " + error.message);
  } catch (const Exception &error) {
    throw ELayoutError("layout " + layoutName + ": line " + std::to_string(lineNumber) + ": " + error.Message());
  }
}
