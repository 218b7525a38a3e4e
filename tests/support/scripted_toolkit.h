#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/toolkit.h"

namespace trovane {

// A forms toolkit for command tests: keeps every control's text and caption in memory, answers
// boxes from the queues the test gives it (one for message boxes, one for input boxes), and
// fails the test on a box nobody expected.
class ScriptedToolkit : public Toolkit {
 public:
  enum class BoxKind { kMessage, kInput };

  // A box as the program opened it.
  struct Box {
    BoxKind kind;
    std::string text;  // the message, or the input box's prompt
    BoxStyle style;    // message boxes only
    std::string title;
    std::string default_answer;  // input boxes only
    // What rows 23 and 24 showed as it opened: the path, and the last progress text.
    std::string path_row;
    std::string progress;
  };

  ScriptedToolkit();

  // The next message box must carry `title` (and `message`, when given); it answers `answer`.
  void AnswerMessage(std::string title, Answer answer, std::optional<std::string> message = {});
  // The next input box must carry `title`; it answers `text` (empty for Cancel).
  void AnswerInput(std::string title, std::string text);
  // The next list window runs `script`, which works the list as a user would (through the
  // source's calls, as the list window makes them) and returns what ShowList returns.
  using ListScript = std::function<bool(ListSource&)>;
  void ScriptList(ListScript script) { lists_scripted_.push_back(std::move(script)); }
  // How many list windows opened.
  int ListsShown() const { return lists_shown_; }

  // True when every queued answer was used.
  bool AllAnswered() const {
    return messages_.empty() && inputs_.empty() && lists_scripted_.empty();
  }

  // Every box opened so far, oldest first.
  const std::vector<Box>& boxes() const { return boxes_; }
  // The message of the last message box, empty when none opened.
  std::string LastMessage() const;

  // Escape pressed while a command runs: TakeStopRequest answers true once, either from now
  // on, or once the command has called Refresh `refreshes` more times.
  void PressEscape() { stop_pending_ = true; }
  void PressEscapeAfterRefreshes(int refreshes) { escape_at_refresh_ = refreshes_ + refreshes; }

  // FrameDue answers true only when the number of refreshes so far is a multiple of `refreshes`,
  // as a terminal that draws some refreshes only does; 1 (the start) draws them all.
  void DrawEveryRefreshes(int refreshes) { draw_every_ = refreshes; }

  // Every program given the terminal, oldest first. RunProgram runs the idle hook, then
  // `on_program` when set (which may check what the program would find, and throw an Error as
  // a program that cannot be started does); it answers what that returns, else 0.
  const std::vector<std::vector<std::string>>& Programs() const { return programs_; }
  std::function<int(const std::vector<std::string>&)> on_program;

  // What rows 23 and 24 would show: the path, and the progress and results in order.
  const std::string& PathRow() const { return path_row_; }
  const std::vector<std::string>& Progress() const { return progress_; }
  const std::vector<std::string>& Results() const { return results_; }

  // Called with each progress text as the command shows it: a test acts at a chosen point of a
  // long command (the listing done, the first file in hand) through it.
  void SetProgressHook(std::function<void(std::string_view)> hook) {
    progress_hook_ = std::move(hook);
  }

  // Raises a click of `control` through the handler given to RunForm.
  void Click(ControlId control);

  std::string Caption(ControlId control) const;
  const std::vector<std::string>& ListItems(ControlId control) const;
  int SetTextCalls() const { return set_text_calls_; }
  bool FormShown() const { return form_shown_; }
  int Refreshes() const { return refreshes_; }
  int IdleCalls() const { return idle_calls_; }

  // Toolkit
  void RunForm(const Handler& handler) override;
  void ShowForm() override { form_shown_ = true; }
  void SetText(ControlId control, std::string_view text) override;
  std::string GetText(ControlId control) const override;
  void SetCaption(ControlId control, std::string_view caption) override;
  void AddListItem(ControlId control, std::string_view item) override;
  Answer MessageBox(std::string_view message, BoxStyle style, std::string_view title) override;
  std::string InputBox(std::string_view prompt, std::string_view title,
                       std::string_view default_answer) override;
  bool ShowList(ListSource& source) override;
  // Keeps what it was given (details()) and closes at once.
  void ShowDetails(std::string_view title, const std::vector<std::string>& lines) override {
    details_.push_back({std::string(title), lines});
  }
  struct Details {
    std::string title;
    std::vector<std::string> lines;
  };
  // Every details box opened so far, oldest first.
  const std::vector<Details>& details() const { return details_; }
  [[noreturn]] void EndProgram() override;
  void Refresh() override;
  bool FrameDue() const override { return refreshes_ % draw_every_ == 0; }
  bool TakeStopRequest() override;
  void SetPathRow(std::string_view path) override { path_row_ = std::string(path); }
  void ShowProgress(std::string_view text) override {
    progress_.emplace_back(text);
    if (progress_hook_) progress_hook_(text);
  }
  void ShowResult(std::string_view text) override { results_.emplace_back(text); }
  void SetIdleHook(std::function<void()> hook) override { idle_hook_ = std::move(hook); }
  int RunProgram(const std::vector<std::string>& argv) override;

 private:
  struct QueuedAnswer {
    BoxKind kind;
    std::string title;
    std::optional<std::string> message;
    trovane::Answer answer;
    std::string text;
  };
  std::optional<QueuedAnswer> NextAnswer(BoxKind kind, std::string_view title, std::string_view text);
  void Idle();

  Handler handler_;
  std::function<void()> idle_hook_;
  std::function<void(std::string_view)> progress_hook_;
  std::map<ControlId, std::string> texts_;
  std::map<ControlId, std::string> captions_;
  std::map<ControlId, std::vector<std::string>> lists_;
  std::deque<QueuedAnswer> messages_;
  std::deque<QueuedAnswer> inputs_;
  std::vector<Box> boxes_;
  std::vector<Details> details_;
  std::deque<ListScript> lists_scripted_;
  int lists_shown_ = 0;
  int set_text_calls_ = 0;
  int refreshes_ = 0;
  int draw_every_ = 1;
  int idle_calls_ = 0;
  bool form_shown_ = false;
  bool stop_pending_ = false;
  int escape_at_refresh_ = -1;
  std::string path_row_;
  std::vector<std::string> progress_;
  std::vector<std::string> results_;
  std::vector<std::vector<std::string>> programs_;
};

}  // namespace trovane
