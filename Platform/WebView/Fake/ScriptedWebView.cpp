/*
 * Plays queued answers to navigations and runs scripts against a small document built in a Duktape
 * heap. A navigation passes through startNavigation, decide and play, each step a separate
 * main-queue task or delegate reply, and play either shows a page, reports a failure or starts the
 * next navigation. The steps carry the generation number they were started with, and a mismatch
 * with `generation_` ends them, which is how a stop or a newer navigation takes effect. Scripts
 * share the heap of the current page; a submit click only leaves a flag and values behind, which
 * runScript turns into a navigation afterwards.
 */
#include "Platform/WebView/Fake/ScriptedWebView.h"

#include <duktape.h>

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

constexpr const char* kEmptyDocument = "<html><head></head><body></body></html>";
constexpr const char* kStashWebView = "webView";

// Duktape does not allow a fatal handler to return, since the heap is unusable by then, hence the
// abort.
void fatalError(void*, const char* message) {
    std::fprintf(stderr, "ScriptedWebView: script engine failed: %s\n", message ? message : "");
    std::abort();
}

// The domain has to be set here because a WebViewError starts out in the URL-loading domain.
WebViewError scriptError(std::string description) {
    WebViewError error;
    error.domain = WebViewError::kWebViewErrorDomain;
    error.code = WebViewError::kJavaScriptExceptionOccurred;
    error.localizedDescription = std::move(description);
    return error;
}

// The interpreter's strings are UTF-16 at heart and come out with characters
// beyond U+FFFF as two encoded surrogates (CESU-8): join each pair back into
// one UTF-8 character, as a browser's text does.
std::string fromInterpreterText(const char* text, std::size_t length) {
    std::string out;
    out.reserve(length);
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < length) {
        // Matches six bytes: a high surrogate (ED A0..AF xx) followed by a low one (ED B0..BF xx).
        // A surrogate without its partner fails the test and is copied byte by byte as it stands.
        if (i + 6 <= length && byte(i) == 0xED && (byte(i + 1) & 0xF0) == 0xA0 && (byte(i + 2) & 0xC0) == 0x80 &&
            byte(i + 3) == 0xED && (byte(i + 4) & 0xF0) == 0xB0 && (byte(i + 5) & 0xC0) == 0x80) {
            // Example: ED A0 BD ED B8 80 gives high 0xD83D and low 0xDE00, so the code point is
            // 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80. Four bytes replace six,
            // so the reserved length is enough.
            const unsigned high = 0xD000u | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
            const unsigned low = 0xD000u | ((byte(i + 4) & 0x3Fu) << 6) | (byte(i + 5) & 0x3Fu);
            const unsigned codePoint = 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u);
            out += static_cast<char>(0xF0 | (codePoint >> 18));
            out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
            i += 6;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Converts the stack value in place to a string; an error thrown by the conversion is caught and
// its text used instead. The pointer is Duktape's and lives only while the value stays on the
// stack, so callers pop after this returns.
std::string interpreterText(duk_context* ctx, duk_idx_t index) {
    duk_size_t length = 0;
    const char* text = duk_safe_to_lstring(ctx, index, &length);
    return fromInterpreterText(text, length);
}

}  // namespace

ScriptedWebView::ScriptedWebView() : scheduler_(Scheduler::current()) {}

ScriptedWebView::~ScriptedWebView() {
    if (context_)
        duk_destroy_heap(context_);
}

void ScriptedWebView::addPage(ScriptedPage page) {
    answers_.emplace_back(std::move(page));
}

// In the Answer variant a bare string means a redirect; play tells the answers apart by type
// alone.
void ScriptedWebView::addRedirect(std::string url) {
    answers_.emplace_back(std::move(url));
}

void ScriptedWebView::addFailure(ScriptedFailure failure) {
    answers_.emplace_back(std::move(failure));
}

void ScriptedWebView::setLoadDelay(Duration delay) {
    loadDelay_ = delay;
}

Duration ScriptedWebView::loadDelay() const {
    return loadDelay_;
}

void ScriptedWebView::load(const std::string& url) {
    loads_.push_back(url);
    startNavigation(url, std::nullopt);
}

// Cancels nothing in the queue: tasks already posted still run, find a different generation and
// return. The count goes up even when no navigation is in progress.
void ScriptedWebView::stopLoading() {
    ++stops_;
    ++generation_;
}

// Records the navigation at once but asks the delegate from a later task, so the delegate is not
// called from inside the caller. Needs an owning shared_ptr, as shared_from_this throws without
// one. The index stays valid because navigations_ only grows.
void ScriptedWebView::startNavigation(std::string url, std::optional<std::string> sourceURL) {
    const unsigned generation = ++generation_;
    navigations_.push_back({{std::move(url), std::move(sourceURL)}, std::nullopt});
    const std::size_t index = navigations_.size() - 1;
    std::weak_ptr<ScriptedWebView> weak = shared_from_this();
    scheduler_->mainQueue().post([weak, generation, index] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation)
            return;
        auto delegate = self->navigationDelegate();
        if (!delegate) {
            self->decide(generation, index, WebViewNavigationPolicy::Allow);
            return;
        }
        // Shared by the copies of the handler, so that only the first decision counts and a second
        // call cannot take another answer from the queue.
        auto decided = std::make_shared<bool>(false);
        // A copy, because the delegate may call load from inside the callback, and the push_back
        // there can move the vector's elements.
        const WebViewNavigationAction action = self->navigations_[index].action;
        delegate->webViewDecidePolicyForNavigationAction(
            *self, action, [weak, generation, index, decided](WebViewNavigationPolicy policy) {
                if (*decided)
                    return;
                *decided = true;
                if (auto view = weak.lock())
                    view->decide(generation, index, policy);
            });
    });
}

void ScriptedWebView::decide(unsigned generation, std::size_t index, WebViewNavigationPolicy policy) {
    // Noted before the generation check, so a decision that comes after a stop still shows in
    // navigations() although nothing follows from it.
    navigations_[index].policy = policy;
    if (generation_ != generation || policy == WebViewNavigationPolicy::Cancel)
        return;
    const WebViewNavigationAction action = navigations_[index].action;
    // Stands when the queue is empty; otherwise the front answer replaces it. The answer leaves
    // the queue here, before the delay, so a navigation stopped while loading has still used it
    // up.
    Answer answer = ScriptedFailure{action.requestURL, "No scripted answer for this address.", kNoAnswerCode};
    if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    if (auto delegate = navigationDelegate())
        delegate->webViewDidStartProvisionalNavigation(*this, action.requestURL);
    std::weak_ptr<ScriptedWebView> weak = shared_from_this();
    // The delay is read now: a later setLoadDelay does not move an answer already waiting. The
    // task owns copies of the answer and action, which keeps the references given to play valid
    // while it runs.
    scheduler_->mainQueue().postAfter(loadDelay_, [weak, generation, answer = std::move(answer), action] {
        if (auto self = weak.lock())
            self->play(generation, answer, action);
    });
}

void ScriptedWebView::play(unsigned generation, const Answer& answer, const WebViewNavigationAction& action) {
    if (generation_ != generation)
        return;
    if (const auto* page = std::get_if<ScriptedPage>(&answer)) {
        showPage(action.requestURL, *page);
        if (auto delegate = navigationDelegate())
            delegate->webViewDidFinishNavigation(*this, action.requestURL);
    } else if (const auto* redirect = std::get_if<std::string>(&answer)) {
        // Goes through the delegate again as a navigation of its own, keeping the source of the
        // first: a redirected `load` still has no source page.
        startNavigation(*redirect, action.sourceURL);
    } else {
        // Leaves the current page, its form and its interpreter untouched, and the error keeps its
        // default URL-loading domain.
        const auto& failure = std::get<ScriptedFailure>(answer);
        WebViewError error;
        error.code = failure.code;
        error.localizedDescription = failure.localizedDescription;
        error.failingURL = failure.failingURL;
        if (auto delegate = navigationDelegate())
            delegate->webViewDidFailNavigation(*this, error);
    }
}

// Builds the page's document in a fresh interpreter. Only running out of
// memory can fail here, which ends the process through the fatal handler.
void ScriptedWebView::showPage(const std::string& url, const ScriptedPage& page) {
    if (context_)
        duk_destroy_heap(context_);
    context_ = duk_create_heap(nullptr, nullptr, nullptr, nullptr, fatalError);
    currentURL_ = url;
    currentForm_ = page.form;
    // Resolved once here, so the script's `action` property and the later submission both see the
    // page's own address.
    if (currentForm_ && currentForm_->action.empty())
        currentForm_->action = url;

    duk_context* ctx = context_;
    // The heap stash is out of reach of scripts, and clickSubmit, a static function, finds its
    // view through it. The raw pointer cannot outlive the view, whose destructor destroys the
    // heap.
    duk_push_heap_stash(ctx);
    duk_push_pointer(ctx, this);
    duk_put_prop_string(ctx, -2, kStashWebView);
    duk_pop(ctx);

    // Each put below pops the value on top and stores it in the object under it (index -2), so the
    // objects are built from the inside out and the stack ends empty.
    duk_push_object(ctx);  // document
    duk_push_object(ctx);  // documentElement
    duk_push_lstring(ctx, page.html.data(), page.html.size());
    duk_put_prop_string(ctx, -2, "outerHTML");
    duk_put_prop_string(ctx, -2, "documentElement");
    duk_push_array(ctx);  // forms
    if (currentForm_) {
        const ScriptedForm& form = *currentForm_;
        duk_push_object(ctx);  // the form
        duk_push_lstring(ctx, form.action.data(), form.action.size());
        duk_put_prop_string(ctx, -2, "action");
        duk_push_object(ctx);  // elements
        // Expects the elements object on top of the stack and leaves it there.
        auto pushElement = [ctx, &form](const std::string& name, const std::string& value) {
            duk_push_object(ctx);
            duk_push_lstring(ctx, name.data(), name.size());
            duk_put_prop_string(ctx, -2, "name");
            duk_push_lstring(ctx, value.data(), value.size());
            duk_put_prop_string(ctx, -2, "value");
            duk_push_c_function(ctx, name == form.submitName ? clickSubmit : clickNothing, 0);
            duk_put_prop_string(ctx, -2, "click");
            duk_put_prop_lstring(ctx, -2, name.data(), name.size());
        };
        for (const auto& [name, value] : form.fields)
            pushElement(name, value);
        // A submit element that is not a field still needs something to click. It gets an empty
        // value, which clickSubmit does not collect because it walks only the form's fields.
        if (!form.fields.contains(form.submitName))
            pushElement(form.submitName, "");
        duk_put_prop_string(ctx, -2, "elements");
        duk_put_prop_index(ctx, -2, 0);
    }
    duk_put_prop_string(ctx, -2, "forms");
    duk_put_global_string(ctx, "document");
}

void ScriptedWebView::evaluateJavaScript(const std::string& script, EvaluationCompletion completion) {
    std::weak_ptr<ScriptedWebView> weak = shared_from_this();
    scheduler_->mainQueue().post([weak, script, completion = std::move(completion)] {
        if (auto self = weak.lock())
            self->runScript(script, completion);
    });
}

void ScriptedWebView::runScript(const std::string& script, const EvaluationCompletion& completion) {
    // A script before the first page needs an interpreter too; the address is cleared again so
    // that currentURL() still reports no page.
    if (!context_) {
        showPage("about:blank", ScriptedPage{kEmptyDocument, std::nullopt});
        currentURL_.reset();
    }
    scripts_.push_back(script);
    submitClicked_ = false;
    duk_context* ctx = context_;
    std::optional<std::string> result;
    std::optional<WebViewError> error;
    // The protected call leaves exactly one value, the result or the error, so the single pop
    // below serves both cases.
    if (duk_peval_lstring(ctx, script.data(), script.size()) != 0) {
        error = scriptError(interpreterText(ctx, -1));
    } else if (!duk_is_undefined(ctx, -1) && !duk_is_null(ctx, -1)) {
        result = interpreterText(ctx, -1);
    }
    duk_pop(ctx);

    // Runs even if the script threw after the click. Several clicks in one script make one
    // submission, with the values of the last. The submission is recorded before the delegate
    // decides, so a cancelled one is listed as well.
    if (submitClicked_ && currentForm_ && currentURL_) {
        submitClicked_ = false;
        submissions_.push_back({*currentURL_, currentForm_->action, clickedValues_});
        startNavigation(currentForm_->action, currentURL_);
    }
    completion(std::move(result), std::move(error));
}

int ScriptedWebView::clickNothing(duk_context*) {
    return 0;
}

// Runs inside the interpreter: an error thrown by a call here (a script's
// getter for a value) unwinds this frame without destructors, so it keeps no
// local that has one; the values go straight into the view.
int ScriptedWebView::clickSubmit(duk_context* ctx) {
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, kStashWebView);
    auto* self = static_cast<ScriptedWebView*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    if (!self || !self->currentForm_)
        return 0;
    self->clickedValues_.clear();
    const duk_idx_t top = duk_get_top(ctx);
    // Looks the elements up through the live document, since scripts may have changed it. Each
    // step is checked before the next because reading a property of undefined would throw. If the
    // chain breaks, the submission goes ahead with no values.
    if (duk_get_global_string(ctx, "document") && duk_is_object(ctx, -1) && duk_get_prop_string(ctx, -1, "forms") &&
        duk_is_object(ctx, -1) && duk_get_prop_index(ctx, -1, 0) && duk_is_object(ctx, -1) &&
        duk_get_prop_string(ctx, -1, "elements") && duk_is_object(ctx, -1)) {
        const duk_idx_t elements = duk_get_top_index(ctx);
        for (auto it = self->currentForm_->fields.begin(); it != self->currentForm_->fields.end(); ++it) {
            // Drops what the previous field left, so the stack does not grow with the number of
            // fields.
            duk_set_top(ctx, elements + 1);
            // A field whose element the script removed or replaced with a non-object is left out
            // of the values.
            if (!duk_get_prop_lstring(ctx, elements, it->first.data(), it->first.size()) || !duk_is_object(ctx, -1))
                continue;
            duk_get_prop_string(ctx, -1, "value");
            duk_size_t length = 0;
            // Takes whatever type the script stored: a value set to the number 42 is submitted as
            // "42".
            const char* text = duk_safe_to_lstring(ctx, -1, &length);
            self->clickedValues_[it->first] = fromInterpreterText(text, length);
        }
    }
    duk_set_top(ctx, top);
    // Set last, so a getter that throws above leaves this click without effect on the flag.
    self->submitClicked_ = true;
    return 0;
}

const std::vector<std::string>& ScriptedWebView::loads() const {
    return loads_;
}

const std::vector<ScriptedNavigation>& ScriptedWebView::navigations() const {
    return navigations_;
}

const std::vector<ScriptedSubmission>& ScriptedWebView::submissions() const {
    return submissions_;
}

const std::vector<std::string>& ScriptedWebView::evaluatedScripts() const {
    return scripts_;
}

int ScriptedWebView::stopLoadingCount() const {
    return stops_;
}

std::size_t ScriptedWebView::answersLeft() const {
    return answers_.size();
}

const std::optional<std::string>& ScriptedWebView::currentURL() const {
    return currentURL_;
}

}  // namespace platform
