/*
 * Stands in for the forms toolkit in command tests. Texts, captions and list items live in maps,
 * and each box is recorded in boxes_ before NextAnswer takes the front of the matching queue. Idle
 * runs before every box, list window and program, so a test hook sees the state just before it. A
 * box without a usable answer fails the test and gets the answer that closing it would give.
 */
#include "support/scripted_toolkit.h"

#include <gtest/gtest.h>

#include <utility>

namespace trovane {

// Labels and command buttons start with their caption as caption; every other control starts with
// it as its text, so GetText answers it before any SetText.
ScriptedToolkit::ScriptedToolkit() {
  for (const ControlSpec& control : kControls) {
    if (control.kind == ControlKind::kLabel || control.kind == ControlKind::kCommandButton) {
      captions_[control.id] = std::string(control.caption);
    } else {
      texts_[control.id] = std::string(control.caption);
    }
  }
}

void ScriptedToolkit::AnswerMessage(std::string title, Answer answer,
                                    std::optional<std::string> message) {
  messages_.push_back({BoxKind::kMessage, std::move(title), std::move(message), answer, {}});
}

void ScriptedToolkit::AnswerInput(std::string title, std::string text) {
  inputs_.push_back({BoxKind::kInput, std::move(title), {}, Answer::kOk, std::move(text)});
}

std::string ScriptedToolkit::LastMessage() const {
  for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
    if (it->kind == BoxKind::kMessage) return it->text;
  }
  return {};
}

void ScriptedToolkit::Click(ControlId control) {
  // ASSERT_TRUE returns from Click on failure, so a click before RunForm never calls an empty
  // handler.
  ASSERT_TRUE(handler_) << "RunForm has not been called";
  handler_(control, Event::kClick);
}

std::string ScriptedToolkit::Caption(ControlId control) const {
  const auto it = captions_.find(control);
  return it == captions_.end() ? std::string() : it->second;
}

const std::vector<std::string>& ScriptedToolkit::ListItems(ControlId control) const {
  // A static empty list keeps the returned reference valid for controls that never got an item.
  static const std::vector<std::string> kNone;
  const auto it = lists_.find(control);
  return it == lists_.end() ? kNone : it->second;
}

void ScriptedToolkit::RunForm(const Handler& handler) {
  handler_ = handler;
  handler_(ControlId::Trovane, Event::kLoad);
}

void ScriptedToolkit::SetText(ControlId control, std::string_view text) {
  ++set_text_calls_;
  texts_[control] = std::string(text);
}

std::string ScriptedToolkit::GetText(ControlId control) const {
  const auto it = texts_.find(control);
  return it == texts_.end() ? std::string() : it->second;
}

void ScriptedToolkit::SetCaption(ControlId control, std::string_view caption) {
  captions_[control] = std::string(caption);
}

void ScriptedToolkit::AddListItem(ControlId control, std::string_view item) {
  lists_[control].emplace_back(item);
}

std::optional<ScriptedToolkit::QueuedAnswer> ScriptedToolkit::NextAnswer(
    BoxKind kind, std::string_view title, std::string_view text) {
  auto& answers = kind == BoxKind::kMessage ? messages_ : inputs_;
  if (answers.empty()) {
    ADD_FAILURE() << "unexpected box \"" << title << "\": " << text;
    return std::nullopt;
  }
  // The answer is popped before the title is checked, so a mismatched box still uses it up and the
  // next box meets the one after it.
  QueuedAnswer answer = answers.front();
  answers.pop_front();
  if (answer.title != title) {
    ADD_FAILURE() << "expected box \"" << answer.title << "\", got \"" << title << "\": " << text;
    return std::nullopt;
  }
  // A wrong message only records a failure; the answer is still returned. Input answers never
  // carry a message, so their prompt is not checked.
  if (answer.message && *answer.message != text) {
    ADD_FAILURE() << "box \"" << title << "\" says \"" << text << "\", expected \""
                  << *answer.message << "\"";
  }
  return answer;
}

Answer ScriptedToolkit::MessageBox(std::string_view message, BoxStyle style,
                                   std::string_view title) {
  Idle();
  // Recorded before answering, with the path row and newest progress text as they stand, so
  // boxes() also holds unexpected boxes.
  boxes_.push_back({BoxKind::kMessage, std::string(message), style, std::string(title), {},
                    path_row_, progress_.empty() ? std::string() : progress_.back()});
  const auto answer = NextAnswer(BoxKind::kMessage, title, message);
  if (answer) return answer->answer;
  // What closing the box would answer.
  switch (style) {
    case BoxStyle::kYesNo:
      return Answer::kNo;
    case BoxStyle::kYesNoCancel:
    case BoxStyle::kYesNoCancelAll:
      return Answer::kCancel;
    default:
      return Answer::kOk;
  }
}

void ScriptedToolkit::Refresh() {
  ++refreshes_;
  // Exact equality makes the stop fire once; the default -1 never matches, since the count is at
  // least 1 here. Example: after 3 refreshes, PressEscapeAfterRefreshes(2) sets 5, and the fifth
  // refresh raises it.
  if (refreshes_ == escape_at_refresh_) stop_pending_ = true;
}

bool ScriptedToolkit::TakeStopRequest() {
  return std::exchange(stop_pending_, false);
}

std::string ScriptedToolkit::InputBox(std::string_view prompt, std::string_view title,
                                      std::string_view default_answer) {
  Idle();
  boxes_.push_back(
      {BoxKind::kInput, std::string(prompt), BoxStyle::kOk, std::string(title),
       std::string(default_answer), path_row_,
       progress_.empty() ? std::string() : progress_.back()});
  const auto answer = NextAnswer(BoxKind::kInput, title, prompt);
  return answer ? answer->text : std::string();
}

bool ScriptedToolkit::ShowList(ListSource& source) {
  Idle();
  ++lists_shown_;
  if (lists_scripted_.empty()) {
    ADD_FAILURE() << "unexpected list window";
    return false;
  }
  // Popped before it runs, so a list window opened inside the script meets the next queued script.
  const ListScript script = std::move(lists_scripted_.front());
  lists_scripted_.pop_front();
  return script(source);
}

void ScriptedToolkit::EndProgram() {
  // Throwing unwinds to the test instead of ending the process.
  throw ProgramEnd{0};
}

int ScriptedToolkit::RunProgram(const std::vector<std::string>& argv) {
  Idle();
  programs_.push_back(argv);
  return on_program ? on_program(argv) : 0;
}

void ScriptedToolkit::Idle() {
  ++idle_calls_;
  if (idle_hook_) idle_hook_();
}

}  // namespace trovane
