// A web view for tests: plays the answers of a script to the navigations it
// is asked for, and runs the scripts it gets in a small JavaScript
// interpreter (duktape) against a minimal document, so that a script that
// differs from the intended one (a value that broke out of its string
// literal) really runs differently.
//
// The script is a queue of answers; each navigation that starts (a `load`,
// the submit of a page's form, a redirect) takes the next one:
//   - a page (`addPage`): it becomes the current page, at the navigation's
//     address, and the delegate hears that it finished loading;
//   - a redirect (`addRedirect`): a new navigation to the address it names,
//     from the same source page, which takes the next answer in turn;
//   - a failure (`addFailure`): the delegate hears that the navigation failed.
// A navigation that finds the script empty fails with kNoAnswerCode at its
// own address.
//
// Every navigation is first put to the delegate (allowed when there is none);
// a cancelled one takes no answer. An allowed one starts (the delegate hears
// it), and its answer plays `loadDelay()` later on the main queue of the
// scheduler current when the view was made. `stopLoading` drops the answer of
// the navigation in progress, and a new navigation replaces it the same way.
//
// The document of a page: `document.documentElement.outerHTML` (the page's
// markup) and, when the page has a form, `document.forms[0]`, whose
// `elements` are its fields by name, each with a `value` (text) and a
// `click()`. Clicking the form's submit element (`submitName`) records a
// submission with every field's value as the page's scripts left it, then
// starts the navigation to the form's action, from the page: it takes the
// next answer. Every page starts with a fresh interpreter; before the first
// page scripts run against an empty document without forms. A script's
// result is given as UTF-8 text (JavaScript's conversion to text); undefined and
// null give none; a script that throws or does not compile gives an error in
// the web view's domain whose description is the exception's text. Scripts
// run on the main queue, one task after the call.
//
// Main queue only; owned by the test (shared: make it with make_shared).
#pragma once

#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/WebView/WebView.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct duk_hthread;

namespace platform {

class Scheduler;

struct ScriptedForm {
    // Where the submit goes; empty: the page's own address.
    std::string action;
    // The text fields with their first values, by name.
    std::map<std::string, std::string> fields;
    // The element that submits the form when clicked.
    std::string submitName = "login";
};

struct ScriptedPage {
    std::string html;
    std::optional<ScriptedForm> form;
};

struct ScriptedFailure {
    std::optional<std::string> failingURL;
    std::string localizedDescription;
    int code = -1001;
};

// A form submitted by a click: from which page, to where, with which values.
struct ScriptedSubmission {
    std::string pageURL;
    std::string action;
    std::map<std::string, std::string> values;
};

// A navigation put to the delegate, with its decision once made.
struct ScriptedNavigation {
    WebViewNavigationAction action;
    std::optional<WebViewNavigationPolicy> policy;
};

class ScriptedWebView : public WebView, public std::enable_shared_from_this<ScriptedWebView> {
public:
    static constexpr int kNoAnswerCode = -1100;
    static constexpr Duration kDefaultLoadDelay = std::chrono::milliseconds(10);

    ScriptedWebView();
    ~ScriptedWebView() override;

    void addPage(ScriptedPage page);
    void addRedirect(std::string url);
    void addFailure(ScriptedFailure failure);
    void setLoadDelay(Duration delay);
    Duration loadDelay() const;

    void load(const std::string& url) override;
    void stopLoading() override;
    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion) override;

    // What happened, in order.
    const std::vector<std::string>& loads() const;
    const std::vector<ScriptedNavigation>& navigations() const;
    const std::vector<ScriptedSubmission>& submissions() const;
    const std::vector<std::string>& evaluatedScripts() const;
    int stopLoadingCount() const;
    std::size_t answersLeft() const;
    // The current page's address; none before the first page.
    const std::optional<std::string>& currentURL() const;

private:
    using Answer = std::variant<ScriptedPage, std::string, ScriptedFailure>;

    void startNavigation(std::string url, std::optional<std::string> sourceURL);
    void decide(unsigned generation, std::size_t index, WebViewNavigationPolicy policy);
    void play(unsigned generation, const Answer& answer, const WebViewNavigationAction& action);
    void showPage(const std::string& url, const ScriptedPage& page);
    void runScript(const std::string& script, const EvaluationCompletion& completion);

    // The click() of the form's elements, called from inside a running
    // script; the submit element's records the field values at that moment.
    static int clickNothing(duk_hthread* context);
    static int clickSubmit(duk_hthread* context);

    std::shared_ptr<Scheduler> scheduler_;
    Duration loadDelay_ = kDefaultLoadDelay;
    std::deque<Answer> answers_;
    // Bumped by every navigation that starts and by every stop: a decision or
    // answer of an older navigation is dropped.
    unsigned generation_ = 0;

    std::optional<std::string> currentURL_;
    std::optional<ScriptedForm> currentForm_;
    duk_hthread* context_ = nullptr;
    // Set by a submit click during the running script, played once it ends.
    bool submitClicked_ = false;
    std::map<std::string, std::string> clickedValues_;

    std::vector<std::string> loads_;
    std::vector<ScriptedNavigation> navigations_;
    std::vector<ScriptedSubmission> submissions_;
    std::vector<std::string> scripts_;
    int stops_ = 0;
};

}  // namespace platform
