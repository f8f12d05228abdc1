#pragma once
// The review tools: reviews_inbox_get (read), reviews_inbox_fetch, reviews_inbox_submit,
// reviews_reply_push and reviews_batch_fetch.
#include <memory>

#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {

struct CSBatchService;
struct ReviewReplyPushService;

namespace AgentBindings {

Handler reviewsInboxGetHandler(detail::AppResolver resolver);
Handler reviewsInboxFetchHandler(detail::AppResolver resolver, std::shared_ptr<const ReviewReplyPushService> service);
Handler reviewsInboxSubmitHandler(detail::AppResolver resolver, std::shared_ptr<const ReviewReplyPushService> service);
Handler reviewsReplyPushHandler(detail::AppResolver resolver, std::shared_ptr<const ReviewReplyPushService> service);
Handler reviewsBatchFetchHandler(std::shared_ptr<const CSBatchService> batch);

}  // namespace AgentBindings
}  // namespace tw
