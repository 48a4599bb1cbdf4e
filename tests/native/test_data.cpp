// Data buffers: creation, the transfers' diagnostics, rewind and append failures, and failures
// of the virtual machine during a transfer.
#include "com_quillmar_gnupg_GnuPGData.h"
#include "context_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Moves bytes between Java streams and GPGME buffers through the bridge's data natives, and checks
// what is left when one side fails. The write native copies a buffer to an output stream and the
// read native fills a buffer from an input stream, both in chunks of 1024 bytes, so a failure at
// the second chunk leaves exactly the first 1024 bytes moved. Failures come from GPGME buffers
// with callbacks that refuse, or from a JNI function table with one entry replaced. Java objects
// are built and inspected through the real environment, so the helpers do not use up the simulated
// failure.
jobject new_java(const char* class_name, const char* signature, jvalue* args = nullptr) {
    JNIEnv* env = jni();
    jclass cls = env->FindClass(class_name);
    jmethodID ctor = env->GetMethodID(cls, "<init>", signature);
    jobject obj = env->NewObjectA(cls, ctor, args);
    env->DeleteLocalRef(cls);
    return obj;
}

jbyteArray byte_array(const std::string& bytes) {
    jbyteArray array = jni()->NewByteArray(static_cast<jsize>(bytes.size()));
    jni()->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                              reinterpret_cast<const jbyte*>(bytes.data()));
    return array;
}

jobject input_stream(const std::string& bytes) {
    jvalue arg;
    arg.l = byte_array(bytes);
    return new_java("java/io/ByteArrayInputStream", "([B)V", &arg);
}

// For a ByteArrayInputStream this is the number of bytes not yet read, so it shows how far a
// native got.
jint available(jobject in) {
    JNIEnv* env = jni();
    jclass cls = env->GetObjectClass(in);
    jint n = env->CallIntMethod(in, env->GetMethodID(cls, "available", "()I"));
    EXPECT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(cls);
    return n;
}

// toByteArray returns what has been written so far, so this also works after a transfer that broke
// off.
std::string output_bytes(jobject out) {
    JNIEnv* env = jni();
    jclass cls = env->GetObjectClass(out);
    auto array = static_cast<jbyteArray>(
        env->CallObjectMethod(out, env->GetMethodID(cls, "toByteArray", "()[B")));
    EXPECT_FALSE(env->ExceptionCheck());
    std::string bytes(static_cast<size_t>(env->GetArrayLength(array)), '\0');
    env->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte*>(bytes.data()));
    env->DeleteLocalRef(array);
    env->DeleteLocalRef(cls);
    return bytes;
}

// Makes chunks that differ, so a repeated or swapped chunk shows. i * 7 alone repeats after 256
// bytes, and 1024 is a multiple of that; i / 251 shifts it. Byte 0 is 0, byte 1024 is (7168 + 4) &
// 0xFF = 4, and byte 2048 is 8.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

class Data : public ::testing::Test {
protected:
    void SetUp() override { gpgme_check_version(nullptr); }  // for gpgme_data_new_from_cbs

    // The caller owns the returned handle and must release it.
    jlong from_mem(const std::string& bytes) {
        jlong h = Java_com_quillmar_gnupg_GnuPGData_gpgmeDataNewFromMem(jni(), self, byte_array(bytes));
        EXPECT_NE(h, 0);
        return h;
    }

    // Must stand before self: members are made in order, so the reference to self and those the
    // helpers leave behind fall into this frame and go with it.
    LocalFrame frame{256};
    jobject self = new_object("com/quillmar/gnupg/GnuPGData");
};

TEST_F(Data, NullPlainRaisesWithoutAMessage) {
    CapturedFd err(2);
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGData_gpgmeDataNewFromMem(jni(), self, nullptr), 0);
    EXPECT_EQ(err.finish(), "");
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "java.lang.NullPointerException");
    EXPECT_EQ(ex->message, "plain must not be null");
}

// A missing stream or method is reported on standard error before the buffer is touched: its
// position, set to 2 here, stays where it was.
TEST_F(Data, MissingStreamsAndMethodsPrintTheirLine) {
    struct Case {
        bool write;
        bool null_stream;
        const char* line;
        const char* exception;  // null: none pending
    };
    const Case cases[] = {
        {true, true, "output stream NULL! abort.\n", nullptr},
        {true, false, "write method NULL! abort.\n", "java.lang.NoSuchMethodError"},
        {false, true, "input stream NULL! abort.\n", nullptr},
        {false, false, "read method NULL! abort.\n", "java.lang.NoSuchMethodError"},
    };
    for (const Case& c : cases) {
        jlong h = from_mem("keep");
        gpgme_data_t dh = handle_to<gpgme_data_t>(h);
        gpgme_data_seek(dh, 2, SEEK_SET);
        // java.lang.Object has neither a read nor a write method, so the lookup itself raises
        // NoSuchMethodError, and the native must leave it pending.
        jobject stream = c.null_stream ? nullptr : new_java("java/lang/Object", "()V");
        std::string printed;
        {
            CapturedFd err(2);
            if (c.write) Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(jni(), self, h, stream);
            else Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(jni(), self, h, stream);
            printed = err.finish();
        }
        EXPECT_EQ(printed, c.line);
        auto ex = take_exception();
        if (c.exception) {
            ASSERT_TRUE(ex.has_value()) << c.line;
            EXPECT_EQ(ex->class_name, c.exception);
        } else {
            EXPECT_FALSE(ex.has_value()) << c.line;
        }
        EXPECT_EQ(gpgme_data_seek(dh, 0, SEEK_CUR), 2) << c.line;
        EXPECT_EQ(contents(dh), "keep");
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRelease(jni(), self, h);
    }
}

// A buffer made from callbacks without a seek callback cannot be rewound.
int cb_reads = 0;
int cb_writes = 0;
// Returning 0 means end of data, so a transfer that wrongly went on would look like a normal empty
// one; the counter would give it away.
ssize_t counting_read(void*, void*, size_t) {
    ++cb_reads;
    return 0;
}
ssize_t counting_write(void*, const void*, size_t size) {
    ++cb_writes;
    return static_cast<ssize_t>(size);
}
// The order is read, write, seek, release. GPGME keeps the pointer to this table, so it must
// outlive the buffers made from it.
gpgme_data_cbs unseekable_cbs{counting_read, counting_write, nullptr, nullptr};

TEST_F(Data, FailedRewindRaisesGeneralErrorAndMovesNothing) {
    gpgme_data_t dh = nullptr;
    ASSERT_EQ(gpgme_data_new_from_cbs(&dh, &unseekable_cbs, nullptr), 0u);
    ASSERT_LT(gpgme_data_seek(dh, 0, SEEK_SET), 0);
    const jlong h = _jlongFromPtr(dh);
    // Reset after the setup, so the zeros expected below speak for the two natives alone.
    cb_reads = cb_writes = 0;

    jobject out = new_java("java/io/ByteArrayOutputStream", "()V");
    {
        CapturedFd err(2);
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(jni(), self, h, out);
        EXPECT_EQ(err.finish(), "error throw exception! abort.\n");
    }
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
    EXPECT_EQ(ex->message, "1: General error");
    EXPECT_EQ(cb_reads, 0);
    EXPECT_EQ(output_bytes(out), "");

    jobject in = input_stream("unread");
    {
        CapturedFd err(2);
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(jni(), self, h, in);
        EXPECT_EQ(err.finish(), "");
    }
    ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->message, "1: General error");
    EXPECT_EQ(available(in), 6);  // read was never called
    EXPECT_EQ(cb_writes, 0);
    gpgme_data_release(dh);
}

// An append that the buffer does not take in full ends the transfer with an exception instead
// of losing bytes silently.
ssize_t short_write(void*, const void*, size_t size) { return static_cast<ssize_t>(size) - 1; }
ssize_t full_disk_write(void*, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}
// Reports the wanted offset as reached, so the rewind succeeds and the failure comes from the read
// or write callback.
off_t seek_anywhere(void*, off_t offset, int) { return offset; }
gpgme_data_cbs short_cbs{counting_read, short_write, seek_anywhere, nullptr};
gpgme_data_cbs full_disk_cbs{counting_read, full_disk_write, seek_anywhere, nullptr};

TEST_F(Data, RefusedAppendRaisesAndStopsReading) {
    struct Case {
        gpgme_data_cbs* cbs;
        std::string message;
    };
    // The short write takes 1023 of 1024 bytes and sets no errno, so only a general error can be
    // reported. The full disk sets ENOSPC, and the number is its bare GPGME code without a source.
    const Case cases[] = {
        {&short_cbs, "1: General error"},
        {&full_disk_cbs, std::to_string(gpgme_err_code_from_errno(ENOSPC)) + ": No space left on device"},
    };
    for (const Case& c : cases) {
        gpgme_data_t dh = nullptr;
        ASSERT_EQ(gpgme_data_new_from_cbs(&dh, c.cbs, nullptr), 0u);
        jobject in = input_stream(pattern(3000));
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(jni(), self, _jlongFromPtr(dh), in);
        auto ex = take_exception();
        ASSERT_TRUE(ex.has_value()) << c.message;
        EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
        EXPECT_EQ(ex->message, c.message);
        // 1976 bytes must be left: one chunk was taken from the stream and refused. Another read
        // would have left 952.
        EXPECT_EQ(available(in), 3000 - 1024);  // no read after the refused chunk
        gpgme_data_release(dh);
    }
}

// A buffer that fails to read ends the write with an exception rather than passing a
// truncated copy off as the whole buffer.
int reads_before_failure = 0;
ssize_t failing_read(void*, void* buffer, size_t size) {
    // The test is made before the decrement. With 1, the first call sees 1 and fills the buffer;
    // the second sees 0 and fails with EIO.
    if (reads_before_failure-- > 0) {
        std::memset(buffer, 'r', size);
        return static_cast<ssize_t>(size);
    }
    errno = EIO;
    return -1;
}
gpgme_data_cbs failing_read_cbs{failing_read, counting_write, seek_anywhere, nullptr};

TEST_F(Data, BufferReadErrorRaisesAfterTheEarlierChunks) {
    gpgme_data_t dh = nullptr;
    ASSERT_EQ(gpgme_data_new_from_cbs(&dh, &failing_read_cbs, nullptr), 0u);
    reads_before_failure = 1;
    jobject out = new_java("java/io/ByteArrayOutputStream", "()V");
    {
        CapturedFd err(2);
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(jni(), self, _jlongFromPtr(dh), out);
        EXPECT_EQ(err.finish(), "");
    }
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
    EXPECT_EQ(ex->message, std::to_string(gpgme_err_code_from_errno(EIO)) + ": Input/output error");
    EXPECT_EQ(output_bytes(out), std::string(1024, 'r'));
    gpgme_data_release(dh);
}

// Simulated failures of the virtual machine: the replaced function fails at its n-th call.
jbyteArray JNICALL failing_new_byte_array(JNIEnv*, jsize length) {
    // Forwards to the real environment, because the same call on the environment passed in would
    // come back to this function.
    return simulated::fail_now() ? nullptr : RecordingEnv::real()->NewByteArray(length);
}
jbyte* JNICALL failing_byte_elements(JNIEnv*, jbyteArray array, jboolean* copy) {
    return simulated::fail_now() ? nullptr : RecordingEnv::real()->GetByteArrayElements(array, copy);
}

// Shows that the bridge let the simulated exception stand instead of replacing it. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void expect_simulated_oom() {
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "java.lang.OutOfMemoryError");
    EXPECT_EQ(ex->message, "simulated");
}

TEST_F(Data, UnmadeChunkArrayEndsTheWriteAfterTheEarlierChunks) {
    const std::string plain = pattern(3000);
    jlong h = from_mem(plain);
    jobject out = new_java("java/io/ByteArrayOutputStream", "()V");
    RecordingEnv rec(jni());
    rec.table().NewByteArray = failing_new_byte_array;
    // The write native makes an array for each chunk, so the second call belongs to the second
    // chunk. The first has already reached the stream and stays there.
    simulated::calls_until_failure = 2;
    {
        CapturedFd err(2);
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(rec.env(), self, h, out);
        EXPECT_EQ(err.finish(), "jbuf is NULL! abort.\n");
    }
    expect_simulated_oom();
    EXPECT_EQ(output_bytes(out), plain.substr(0, 1024));
    Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRelease(jni(), self, h);
}

TEST_F(Data, UnmadeTransferArrayStopsTheReadBeforeItStarts) {
    jlong h = from_mem("kept");
    jobject in = input_stream("never read");
    RecordingEnv rec(jni());
    rec.table().NewByteArray = failing_new_byte_array;
    // The read native makes its array before it touches the stream, so failing the first call must
    // leave all 10 bytes of "never read" available and the buffer as it was.
    simulated::calls_until_failure = 1;
    {
        CapturedFd err(2);
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(rec.env(), self, h, in);
        EXPECT_EQ(err.finish(), "");
    }
    expect_simulated_oom();
    EXPECT_EQ(available(in), 10);
    EXPECT_EQ(contents(handle_to<gpgme_data_t>(h)), "kept");
    Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRelease(jni(), self, h);
}

TEST_F(Data, UnobtainedElementsEndTheReadAfterTheEarlierChunks) {
    const std::string plain = pattern(3000);
    jlong h = Java_com_quillmar_gnupg_GnuPGData_gpgmeDataNew(jni(), self);
    jobject in = input_stream(plain);
    RecordingEnv rec(jni());
    rec.table().GetByteArrayElements = failing_byte_elements;
    // Elements are fetched chunk by chunk, so the first 1024 bytes are appended before the second
    // fetch fails. They stay in the buffer, and the exception tells the caller that it is
    // incomplete.
    simulated::calls_until_failure = 2;
    {
        CapturedFd err(2);
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(rec.env(), self, h, in);
        EXPECT_EQ(err.finish(), "");
    }
    expect_simulated_oom();
    EXPECT_EQ(contents(handle_to<gpgme_data_t>(h)), plain.substr(0, 1024));
    Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRelease(jni(), self, h);
}

TEST_F(Data, UnobtainedPlainElementsPrintTheirLine) {
    jbyteArray plain = byte_array("abc");
    RecordingEnv rec(jni());
    rec.table().GetByteArrayElements = failing_byte_elements;
    // The single fetch fails, so no buffer is made: the handle is 0 and there is nothing to
    // release. Unlike the read transfer, this native also prints a line beside the pending
    // exception.
    simulated::calls_until_failure = 1;
    {
        CapturedFd err(2);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGData_gpgmeDataNewFromMem(rec.env(), self, plain), 0);
        EXPECT_EQ(err.finish(), "could not allocate memory.\n");
    }
    expect_simulated_oom();
}

}  // namespace
