/*
 * Builds errors as trees of shared immutable nodes and searches them. New, Wrap and Join each
 * store finished text in a node, next to a cause or a member list, so Message needs no walk. Both
 * forms of Is go depth first, cause before members, and compare addresses, never text.
 */
#include "framework/error/error.h"

namespace norvel {

struct Error::Node {
  std::string message;
  Error cause;                 // set for wrapped errors
  std::vector<Error> members;  // set for joined errors
};

Error Error::New(std::string message) {
  Error e;
  e.node_ = std::make_shared<const Node>(Node{std::move(message), Error(), {}});
  return e;
}

Error Error::Wrap(std::string fullMessage, Error cause) {
  Error e;
  e.node_ = std::make_shared<const Node>(Node{std::move(fullMessage), std::move(cause), {}});
  return e;
}

Error Error::Join(std::vector<Error> errors) {
  std::vector<Error> members;
  members.reserve(errors.size());
  for (auto& err : errors) {
    // A lone survivor still gets a joined node of its own around it.
    if (err) members.push_back(std::move(err));
  }
  if (members.empty()) return Error();
  std::string message;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) message += '\n';
    message += members[i].Message();
  }
  Error e;
  e.node_ = std::make_shared<const Node>(Node{std::move(message), Error(), std::move(members)});
  return e;
}

std::string Error::Message() const {
  // Building a std::string from a null pointer is undefined, so a fixed value without text reads
  // as empty.
  if (value_ != nullptr) return value_->message != nullptr ? value_->message : "";
  if (node_ != nullptr) return node_->message;
  return std::string();
}

Error Error::Unwrap() const {
  if (node_ != nullptr) return node_->cause;
  return Error();
}

const std::vector<Error>& Error::Members() const {
  // One shared empty list lets the function return a reference even without a node.
  static const std::vector<Error> none;
  return node_ != nullptr ? node_->members : none;
}

bool Error::Is(const ErrorValue& value) const noexcept {
  if (value_ == &value) return true;
  if (node_ == nullptr) return false;
  // An empty cause has neither pointer set, so it answers false and ends the recursion.
  if (node_->cause.Is(value)) return true;
  for (const auto& member : node_->members) {
    if (member.Is(value)) return true;
  }
  return false;
}

bool Error::Is(const Error& target) const noexcept {
  // Without this test two "no error" objects would match through their equal null nodes.
  if (!target || !*this) return false;
  if (target.value_ != nullptr) return Is(*target.value_);
  if (node_ == target.node_) return true;
  if (node_ == nullptr) return false;
  if (node_->cause.Is(target)) return true;
  for (const auto& member : node_->members) {
    if (member.Is(target)) return true;
  }
  return false;
}

BadResultAccess::BadResultAccess(const Error& error)
    : std::logic_error("result accessed without a value: " + error.Message()), error_(error) {}

}  // namespace norvel
