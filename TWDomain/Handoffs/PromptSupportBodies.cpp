// The support prompts (competitor memo, crash fix, review replies, feature-request reply) and the
// two portfolio prompts. The support skills read their staged input from the project's state
// folder and write their result first and their done marker last.
#include "TWCore/TWPaths.hpp"
#include "TWDomain/Handoffs/PromptBodies.hpp"
#include "TWDomain/Handoffs/PromptBuilder.hpp"

namespace tw::PromptBodies {

namespace {

std::string competitorText(const std::string& S) {
  return "Read `" + S + "/cs/competitor/input.json` — it holds this app's tracked competitors across the App Store + Google Play with their current listings and a `changes` list of what each shipped recently (versions, release notes, description/screenshot diffs). Changes flagged `low_signal` are boilerplate ('bug fixes') — down-weight them; the real feature signal is in description/screenshot diffs and substantive release notes. Optionally scan this project's lib/ for current features.\n\nWrite a concise markdown memo to `" + S + "/cs/competitor/latest.md` with three sections: 'What competitors shipped recently', 'Your likely gaps', and 'What to build next (prioritized)'. Then atomically write `" + S + "/cs/competitor/latest.done` LAST (JSON marker with writtenAt + skill) to signal completion.";
}

std::string crashFixText(const std::string& S) {
  return "TIDEWELL STAGED MODE — the file `" + S + "/cs/crash-fix/input.json` already exists in this project. It contains ONE crash issue that Tidewell already pulled from the Crashlytics BigQuery export (schema shape: {schemaVersion, stagedAt, source, appId, pkg, iosBundleId, firebaseProjectId, currentVersion, crash{...}}). Because the crash is already staged, SKIP the MCP precondition check and SKIP the MCP pull step entirely — do not connect to or query any Crashlytics MCP, and do not fabricate additional crashes. Run your deep analysis on that single staged issue only.\n\nEvery other rule of the skill stays in force: produce the markdown plan FIRST, triple-check each proposed fix (call-site survey, public-API contract review, test-coverage review), and NEVER edit any code before the user gives explicit approval at the skill's Step 6. Ask once at the end whether to implement.";
}

std::string reviewReplyText(const std::string& S) {
  return "The user input is in `" + S + "/cs/review-reply/input.txt`; metadata (platform, charCap, rating, reviewerName) is in `" + S + "/cs/review-reply/input.json`. Read both, perform a lightweight scan of this Flutter project (pubspec name + description, top-level files in lib/, recent commits) so the reply can name actual features, and draft a kind, professional, paste-safe plain-text reply. Detect the language of the review text in input.txt and reply in that same language — never translate the reviewer's language to English. Hard-enforce the char cap from input.json — regenerate tighter if over (max 3 attempts), then graceful-truncate at sentence boundary as a last resort.\n\nApply the skill's house style (its `context.md`) for voice, emoji policy, and how many labeled variations to produce — it governs tone across every app and may write several labeled variations into latest.md. It never overrides the char cap or the structural paste-safety rules.\n\nOutput discipline: emoji only as the house style permits; NO markdown formatting, NO smart quotes, NO em-dash/en-dash (use plain `-`). Anything else that mangles when pasted is forbidden.\n\nAtomically write `" + S + "/cs/review-reply/latest.md`, append one single-line JSON record to `" + S + "/cs/review-reply/history.jsonl`, then atomically write `" + S + "/cs/review-reply/latest.done` LAST. Marker presence is the done-signal the dashboard polls for — never write it before latest.md is fully on disk.";
}

std::string reviewInboxText(const std::string& S) {
  return "INBOX MODE — detected because `" + S + "/cs/review-inbox/inbox.json` exists. Read that file. It has shape `{platform, reviews: [{reviewId, author, rating, locale, body, variations: []}, ...]}`. For every review whose `variations` array is empty (or shorter than 3), draft exactly THREE distinct paste-safe reply variations and append them to that review's `variations` field. Each variation must:\n  - stay within the char cap for the platform (350 chars Play / 5970 chars App Store Connect)\n  - be in the review's `locale`\n  - obey the same output discipline as single-review mode: emoji only as the house style permits, NO markdown, NO smart quotes, NO em/en-dash\nApply the skill's house style (its `context.md`) for voice, emoji policy, and per-variation strategy/labels — it governs tone across every app but never the char cap or the structural paste-safety rules.\nVariation strategy is yours to pick per review (unless the house style prescribes labeled strategies) — read each review's rating, tone, and complaint, then choose three angles that genuinely make sense for THAT review (e.g. a 1-star crash report might warrant apology+fix-info / quick-acknowledgment / ask-for-details; a 5-star love note might warrant gratitude / feature-tease / community-invite). Variations must be meaningfully different from each other.\n\nAfter processing every review, atomically rewrite `" + S + "/cs/review-inbox/inbox.json` with all variations filled in, then atomically write `" + S + "/cs/review-inbox/latest.done` LAST. The marker presence is the dashboard's done-signal — never write it before the inbox.json rewrite is fully on disk.";
}

// The separator line is where the feature-reply sheet splits the memo from the e-mail.
std::string featureReplyText(const std::string& S) {
  const std::string fence = "```\n";
  return "The user's email is in `" + S + "/cs/feature-reply/input.txt`. Read it, then deeply scan this Flutter project (pubspec deps, route registration, settings/preferences page, existing similar features, recent commits) to honestly assess feasibility of the request.\n\nVerdict must be one of: already-shipped | trivial | moderate | large | infeasible. Justify in 2-4 bullets with `path:line` citations. The internal feasibility memo is for the developer — always write it in English regardless of the email's language.\n\nThen draft a kind, professional, paste-safe plain-text email reply. Detect the language of the user's email in input.txt and write the reply in that same language — never translate the sender's language to English. NO emoji, NO smart quotes. Honesty over politeness — never promise a ship date. Solo-developer voice.\n\nCompose `" + S + "/cs/feature-reply/latest.md` as:\n" + fence +
         "# Internal feasibility memo\n\n**Verdict:** <verdict>\n\n- <bullet with file:line>\n- <bullet>\n\n"
         "<!-- ===EMAIL REPLY=== -->\n\nHi <name or 'there'>,\n\n<reply body>\n\n- <signature>\n" +
         fence + "\nAtomically write latest.md, append one JSON record to `" + S +
         "/cs/feature-reply/history.jsonl`, then atomically write `" + S + "/cs/feature-reply/latest.done` LAST.";
}

JSONValue payloadEntry(const JSONValue& payload, std::string_view key, JSONValue fallback) {
  const JSONValue* value = payload.objectValue() ? payload[key] : nullptr;
  return value ? *value : fallback;
}

}  // namespace

std::string support(const std::string& feature, const std::string& appId, const std::string& package) {
  const std::string S(TWPaths::projectStateFolderName);
  const std::string context = plainLine(appId, package);
  if (feature == "competitor_analysis") return "/kel-competitor-analysis\n\n" + context + competitorText(S);
  if (feature == "cs_crash_fix") return "/kel-firebase-crashlytics-fixes\n\n" + context + "\n" + crashFixText(S);
  if (feature == "cs_review_reply") return "/kel-app-store-review-reply\n\n" + context + reviewReplyText(S);
  if (feature == "cs_review_inbox") return "/kel-app-store-review-reply\n\n" + context + reviewInboxText(S);
  return "/kel-feature-request-reply\n\n" + context + featureReplyText(S);
}

std::string planThisWeek(const JSONValue& payload) {
  return std::string("/kel-plan-this-week\n\nBelow is a ranked list of apps in this portfolio with their current metrics (crashes, installs, ratings, AdMob revenue, DAU, last-release age). The frontend has already computed weighted ranks; your job is to read the top 3-5 entries, identify the highest-leverage work for this week, and produce a concise plan with one paragraph per app explaining WHY it should get attention and WHAT to do about it.\n\n--- RANKED APPS ---\n") + PromptBuilder::renderJSON(payloadEntry(payload, "ranked_apps", JSONValue::array())) +
         "\n--- END RANKED APPS ---\n\n" "Output: 3-5 short bullet lists, one per app, ordered by priority. No preamble; no markdown fences.";
}

std::string weeklyDigest(const JSONValue& payload) {
  return std::string("/kel-weekly-digest\n\nBelow is this week's portfolio snapshot — revenue (with week-over-week deltas), installs, DAU, unanswered reviews, urgent crashes, and the highest-priority apps. Write a concise weekly digest a solo developer can skim in 30 seconds: lead with what changed most, call out anything that needs attention, and end with the single highest-leverage action for the coming week.\n\n--- SUMMARY ---\n") + PromptBuilder::renderJSON(payloadEntry(payload, "summary", JSONValue::object())) +
         "\n--- END SUMMARY ---\n\n" "Output: a one-line headline followed by 3-6 bullet points. No preamble; no markdown fences.";
}

}  // namespace tw::PromptBodies
