// Fingerprints of GPGME's test keys in tests/fixtures/gpgme, and what the tests rely on them for.
#ifndef GPGMEBRIDGE_DEMO_KEYS_H
#define GPGMEBRIDGE_DEMO_KEYS_H

// pubdemo.asc holds the public keys of all kDemoKeys; secdemo.asc the secret keys of Alpha and
// Zulu, both protected with kDemoPassphrase.
inline constexpr const char* kAlpha = "A0FF4590BB6122EDEF6E3C542D727CC768697734";
inline constexpr const char* kBravo = "D695676BDCEDCC2CDD6152BCFE180B1DA9E3B0B2";
inline constexpr const char* kZulu = "23FD347A419429BACCD5E72D6BC4778054ACD246";
inline constexpr unsigned kDemoKeys = 26;
inline constexpr const char* kDemoPassphrase = "abc";

// Joe's key: public in pubkey-1.asc, public and secret in seckey-1.asc.
inline constexpr const char* kJoe = "ADAB7FCC1F4DE2616ECFA402AF82244F9CD9FD55";

#endif
