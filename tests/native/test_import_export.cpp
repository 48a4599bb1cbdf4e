// Key import with its judgement of the result, export by pattern, and deletion.
#include "gpgme_faults.h"
#include "com_quillmar_gnupg_GnuPGContext.h"
#include "context_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class KeyManagement : public KeyringContext {
protected:
    // Runs the import with standard error captured; returns what was written there.
    std::string import(gpgme_data_t data) {
        CapturedFd err(2);
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpImport(jni(), self, handle, _jlongFromPtr(data));
        return err.finish();
    }
    std::string exported(jlong reserved) {
        DataPtr out = buffer("");
        jstring pattern = jni()->NewStringUTF(kJoe);
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpExport(jni(), self, handle, pattern, reserved,
                                                          _jlongFromPtr(out.get()));
        EXPECT_FALSE(take_exception().has_value()) << "reserved " << reserved;
        // The export leaves the buffer where it wrote up to; the caller's copy rewinds.
        EXPECT_GT(gpgme_data_seek(out.get(), 0, SEEK_CUR), 0);
        return contents(out.get());
    }
};

TEST_F(KeyManagement, ImportIsSilentOnlyForOneNewKey) {
    DataPtr joe = buffer(fixture_text("gpgme/pubkey-1.asc"));
    contents(joe.get());  // leaves the read position at the end: the import must rewind
    EXPECT_EQ(import(joe.get()), "");
    EXPECT_FALSE(take_exception().has_value());
    EXPECT_TRUE(find_key(kJoe));

    // The same key again: unchanged, one status entry without error.
    EXPECT_EQ(import(joe.get()), "result->imports != NULL, result->imported = 0, result->not_imported = 0\n");
    EXPECT_FALSE(take_exception().has_value());

    // Two new keys: reported, but the first entry carries no error, so nothing is raised.
    DataPtr two = buffer(fixture_text("gpgme/secdemo.asc"));
    EXPECT_EQ(import(two.get()), "result->imports != NULL, result->imported = 2, result->not_imported = 0\n");
    EXPECT_FALSE(take_exception().has_value());
    EXPECT_TRUE(find_key(kAlpha, true));
}

TEST_F(KeyManagement, ImportWithoutStatusEntriesRaises53) {
    for (const char* input : {"this is not a key\n", ""}) {
        DataPtr data = buffer(input);
        EXPECT_EQ(import(data.get()), "result->imports == NULL, result->imported = 0, result->not_imported = 0\n")
            << "input \"" << input << "\"";
        auto ex = take_exception();
        ASSERT_TRUE(ex.has_value());
        EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
        EXPECT_EQ(ex->message, "53: Unusable public key");
    }
}

TEST_F(KeyManagement, ImportWithoutAResultRaises9Silently) {
    DataPtr joe = buffer(fixture_text("gpgme/pubkey-1.asc"));
    faults::no_import_result = true;
    EXPECT_EQ(import(joe.get()), "");
    EXPECT_FALSE(faults::no_import_result);  // the bridge asked for the result
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->message, "9: No public key");
}

int reads = 0;
ssize_t counting_read(void*, void*, size_t) {
    ++reads;
    return 0;
}

TEST_F(KeyManagement, ImportOfABufferThatCannotRewindRaisesBeforeImporting) {
    gpgme_data_cbs cbs{counting_read, nullptr, nullptr, nullptr};  // no seek callback
    gpgme_data_t dh = nullptr;
    ASSERT_EQ(gpgme_data_new_from_cbs(&dh, &cbs, nullptr), 0u);
    DataPtr data(dh);
    reads = 0;
    EXPECT_EQ(import(data.get()), "");
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
    EXPECT_EQ(ex->message, "117473291: Bad file descriptor");  // what GPGME reports for a missing seek
    EXPECT_EQ(reads, 0);
    // The import never ran, so the context holds no import result.
    EXPECT_EQ(gpgme_op_import_result(ctx()), nullptr);
}

TEST_F(KeyManagement, ExportIsTheArmoredPublicKeyWhateverReservedHolds) {
    home.import_fixture("gpgme/seckey-1.asc");  // public and secret part of Joe
    const std::string reference = exported(0);
    EXPECT_EQ(reference.rfind("-----BEGIN PGP PUBLIC KEY BLOCK-----", 0), 0u) << reference;
    EXPECT_EQ(reference.find("PRIVATE KEY"), std::string::npos);
    for (jlong reserved : {jlong{1}, jlong{GPGME_EXPORT_MODE_SECRET}, jlong{GPGME_EXPORT_MODE_MINIMAL}, jlong{-1}})
        EXPECT_EQ(exported(reserved), reference) << "reserved " << reserved;
}

TEST_F(KeyManagement, FailedExportRaisesAfterOneConversion) {
    RecordingEnv rec(jni());
    StringCounts::install(rec);
    jstring pattern = jni()->NewStringUTF(kJoe);
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpExport(rec.env(), self, handle, pattern, 0, 0);  // no buffer
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->message, "117440567: Invalid value");  // GPGME's own answer to the null buffer
    EXPECT_EQ(StringCounts::got, 1);

    // A null pattern is refused before any conversion.
    DataPtr out = buffer("");
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpExport(rec.env(), self, handle, nullptr, 0, _jlongFromPtr(out.get()));
    ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "java.lang.NullPointerException");
    EXPECT_EQ(ex->message, "pattern must not be null");
    EXPECT_EQ(StringCounts::got, 1);
    EXPECT_EQ(contents(out.get()), "");
}

TEST_F(KeyManagement, DeletingAPublicKeyRemovesIt) {
    home.import_fixture("gpgme/pubkey-1.asc");
    KeyPtr joe = find_key(kJoe);
    ASSERT_TRUE(joe);
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDelete(jni(), self, handle, _jlongFromPtr(joe.get()), JNI_FALSE);
    EXPECT_FALSE(take_exception().has_value());
    EXPECT_FALSE(find_key(kJoe));
}

TEST_F(KeyManagement, DeletingAKeyWithASecretPartNeedsAllowSecret) {
    home.import_fixture("gpgme/seckey-1.asc");
    KeyPtr joe = find_key(kJoe);
    ASSERT_TRUE(joe);

    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDelete(jni(), self, handle, _jlongFromPtr(joe.get()), JNI_FALSE);
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->message, "117440582: Conflicting use");
    EXPECT_TRUE(find_key(kJoe, true));

    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDelete(jni(), self, handle, _jlongFromPtr(joe.get()), JNI_TRUE);
    EXPECT_FALSE(take_exception().has_value());
    EXPECT_FALSE(find_key(kJoe, true));
    EXPECT_FALSE(find_key(kJoe, false));
}

TEST_F(KeyManagement, DeletingANullKeyRaisesInvalidValue) {
    for (jboolean allow : {JNI_FALSE, JNI_TRUE}) {
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDelete(jni(), self, handle, 0, allow);
        auto ex = take_exception();
        ASSERT_TRUE(ex.has_value()) << "allowSecret " << int{allow};
        EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
        EXPECT_EQ(ex->message, "55: Invalid value");
    }
}

}  // namespace
