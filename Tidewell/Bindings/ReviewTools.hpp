#pragma once
// The review tools: reviews_inbox_get (read), reviews_inbox_fetch, reviews_inbox_submit,
// reviews_reply_push and reviews_batch_fetch.
#include <functional>
#include <memory>

#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {

struct ReviewReplyPushService;

namespace AgentBindings {

// Resolves an app id of a batch to its project folder; throws for an unknown one.
using ProjectFolderLookup = std::function<std::filesystem::path(const std::string& appId)>;

Handler reviewsInboxGetHandler(detail::AppResolver resolver);
Handler reviewsInboxFetchHandler(detail::AppResolver resolver, std::shared_ptr<const ReviewReplyPushService> service);
Handler reviewsInboxSubmitHandler(detail::AppResolver resolver, std::shared_ptr<const ReviewReplyPushService> service);
Handler reviewsReplyPushHandler(detail::AppResolver resolver, std::shared_ptr<const ReviewReplyPushService> service);
Handler reviewsBatchFetchHandler(ProjectFolderLookup folders, std::shared_ptr<const ReviewReplyPushService> service);

}  // namespace AgentBindings
}  // namespace tw
