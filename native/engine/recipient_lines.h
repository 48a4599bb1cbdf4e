// What gpg's status lines say of a message's recipients while it decrypts: the key ID of each
// encrypted session key (ENC_TO), the one that worked (DECRYPTION_KEY follows its ENC_TO) and
// the key IDs it names as having no secret key (NO_SECKEY). For hidden recipients, whose key IDs
// are all zeros, the order of the lines is the only way to tell them apart. Plain C++, so that
// its reading can be tested without an engine.
#ifndef GPGMEBRIDGE_RECIPIENT_LINES_H
#define GPGMEBRIDGE_RECIPIENT_LINES_H

#include <string>
#include <string_view>
#include <vector>

class RecipientLines {
public:
    static constexpr std::string_view kHidden = "0000000000000000";

    void on_status(std::string_view keyword, std::string_view args) {
        const std::string_view key_id = args.substr(0, args.find(' '));
        if (keyword == "ENC_TO") {
            key_ids_.emplace_back(key_id);
        } else if (keyword == "DECRYPTION_KEY") {
            if (!key_ids_.empty() && used_ < 0) used_ = static_cast<int>(key_ids_.size()) - 1;
        } else if (keyword == "NO_SECKEY" && key_id == kHidden) {
            ++hidden_without_secret_;
        }
    }

    // The key IDs of the ENC_TO lines, in the message's order.
    const std::vector<std::string>& key_ids() const { return key_ids_; }
    // The index among them of the session key that worked; -1 for none.
    int used() const { return used_; }
    // How many NO_SECKEY lines named a hidden recipient.
    int hidden_without_secret() const { return hidden_without_secret_; }

private:
    std::vector<std::string> key_ids_;
    int used_ = -1;
    int hidden_without_secret_ = 0;
};

#endif
