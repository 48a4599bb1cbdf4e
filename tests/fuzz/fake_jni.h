// A JNIEnv without a virtual machine, for fuzzing the natives that talk to Java streams. It
// models just what the stream transfer needs (classes, byte arrays, the read and write methods
// of a scripted stream, exceptions, local references) and enforces the JNI rules that
// -Xcheck:jni enforces in a real VM: no call but the exception-safe ones while an exception is
// pending, no use of a deleted reference, array regions within bounds, array elements given
// back. A breach aborts with a message, which the fuzzer reports as a crash.
#ifndef GPGMEBRIDGE_FAKE_JNI_H
#define GPGMEBRIDGE_FAKE_JNI_H

#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fake_jni {

// Aborts instead of throwing, because a catch (...) in the code under test could swallow an
// exception. Being noreturn, it also lets callers use a pointer right after the check that rejects
// null.
[[noreturn]] inline void breach(const char* what) {
    std::fprintf(stderr, "fake JNI: %s\n", what);
    std::abort();
}

// One record stands for every kind of Java object, and kind tells which of the other fields count.
// Env::objects_ owns the records until the Env ends, so raw pointers between them stay valid even
// after the references to them are deleted.
struct Object {
    enum class Kind { Class, Stream, ByteArray, Throwable };
    Kind kind;
    std::string name;         // class name, or the class of a throwable
    std::vector<jbyte> bytes;  // a byte array's elements
    Object* cls = nullptr;     // the class of a stream
};

// A stream's methods: read returns a count or throws; write takes the chunk or throws. Each
// returns false to throw.
struct Stream {
    // Gets the array's own elements to fill in place. The count is handed to the native as it was
    // set, so a script can also play a stream that ends or one that answers with an odd count.
    std::function<bool(std::vector<jbyte>& array, jint& count)> read;
    std::function<bool(const jbyte* bytes, jint length)> write;
};

// A jobject here is the address of a slot in refs_, which points to a record in objects_; live_
// tells which slots may still be used. Natives receive env(), and each table function finds its
// way back to the Env through self(). Most functions then run entry() to reject a pending
// exception and deref() or array() to check their references before they touch a record.
class Env {
public:
    Env() {
        build_table();
        holder_.env.functions = &table_;
        holder_.owner = this;
    }
    ~Env() = default;
    // The holder stores the addresses of this Env and of its table, so a copy would still lead to
    // the original.
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    JNIEnv* env() { return &holder_.env; }

    // A stream object of a class that has read "([BII)I" and write "([BII)V" when has_methods.
    jobject new_stream(Stream stream, bool has_methods) {
        // The class name alone decides the later lookup: GetMethodID knows read and write only on
        // "Stream", so "Object" plays a class without them.
        auto cls =
            std::make_unique<Object>(Object{Object::Kind::Class, has_methods ? "Stream" : "Object", {}, nullptr});
        auto obj = std::make_unique<Object>(Object{Object::Kind::Stream, "", {}, cls.get()});
        // An Env holds a single script. Making a second stream replaces it, and calls on the first
        // stream object then run the new one.
        stream_ = std::move(stream);
        Object* o = obj.get();
        // The records sit on the heap, so the moves and any growth of the vector leave o and the
        // class pointer valid.
        objects_.push_back(std::move(cls));
        objects_.push_back(std::move(obj));
        return new_ref(o);
    }

    // Also serves NewByteArray. The result is a live local reference and counts in live_refs()
    // until it is deleted.
    jbyteArray new_array(const std::vector<jbyte>& bytes) {
        objects_.push_back(std::make_unique<Object>(Object{Object::Kind::ByteArray, "", bytes, nullptr}));
        return static_cast<jbyteArray>(new_ref(objects_.back().get()));
    }

    // The pending exception's class name, empty when none.
    std::string pending() const { return pending_ ? pending_->name : std::string(); }
    void clear_pending() { pending_ = nullptr; }

    // For comparison around a native call: a higher count afterwards means that local references
    // were left behind.
    size_t live_refs() const { return live_.size(); }
    size_t max_live_refs() const { return max_live_; }
    // Restarts the peak from the references live now, not from zero, as those are still held when
    // the next call begins.
    void reset_max_live_refs() { max_live_ = live_.size(); }
    // Counts element copies taken and not yet freed; a release with JNI_COMMIT leaves its copy
    // counted.
    size_t outstanding_elements() const { return elements_.size(); }

private:
    // The JNIEnv is the first member of a standard-layout holder that also names its owner.
    struct Holder {
        JNIEnv env;
        Env* owner;
    };
    // A standard-layout struct and its first member share one address, so the JNIEnv pointer is
    // also the Holder's. This holds only for the pointer that env() gave out, and only while env
    // stays the first member.
    static Env* self(JNIEnv* env) { return reinterpret_cast<Holder*>(env)->owner; }

    // Every call makes a new slot, so two references to one object differ and deleting one leaves
    // the other live. Slots are kept until the Env ends: were they freed, a new reference could
    // get a deleted one's address, and a stale use would pass as live.
    jobject new_ref(Object* o) {
        refs_.push_back(std::make_unique<Object*>(o));
        jobject ref = reinterpret_cast<jobject>(refs_.back().get());
        live_.insert(ref);
        if (live_.size() > max_live_) max_live_ = live_.size();
        return ref;
    }

    // Null comes back as null for the caller to judge. The live_ lookup must precede the cast, so
    // that an unknown pointer is reported and not read.
    Object* deref(jobject ref) const {
        if (ref == nullptr) return nullptr;
        if (live_.count(ref) == 0) breach("use of a deleted or unknown reference");
        return *reinterpret_cast<Object**>(ref);
    }

    Object* array(jobject ref) const {
        Object* o = deref(ref);
        if (o == nullptr || o->kind != Object::Kind::ByteArray) breach("not a byte array");
        return o;
    }

    // Functions other than the exception-safe ones must not run with an exception pending.
    void entry() const {
        if (pending_) breach("JNI call with an exception pending");
    }

    // Replaces whatever is pending, so the JNI functions run entry() before they get here. The
    // throwable has no reference until ExceptionOccurred makes one.
    void raise(const char* class_name) {
        objects_.push_back(std::make_unique<Object>(Object{Object::Kind::Throwable, class_name, {}, nullptr}));
        pending_ = objects_.back().get();
    }

    static void check_region(const Object* a, jsize start, jsize len) {
        // Signs are tested first because a negative jint would become a huge size_t, and the sum
        // is made in size_t because two large jints could overflow. An empty region at the very
        // end passes: start 4 and len 0 in an array of 4.
        if (start < 0 || len < 0 || static_cast<size_t>(start) + static_cast<size_t>(len) > a->bytes.size())
            breach("array region out of bounds");
    }

    // --- the JNI functions -------------------------------------------------------------------

    static jclass JNICALL GetObjectClass(JNIEnv* e, jobject obj) {
        Env* s = self(e);
        s->entry();
        Object* o = s->deref(obj);
        if (o == nullptr) breach("GetObjectClass of null");
        if (o->kind != Object::Kind::Stream) breach("GetObjectClass of a non-stream");
        // A new local reference on each call, which the native has to delete like any other.
        return static_cast<jclass>(s->new_ref(o->cls));
    }

    static jclass JNICALL FindClass(JNIEnv* e, const char* name) {
        Env* s = self(e);
        s->entry();
        // Any name is found, and each call makes a separate class record, so a lookup by name does
        // not fail here.
        s->objects_.push_back(std::make_unique<Object>(Object{Object::Kind::Class, name, {}, nullptr}));
        return static_cast<jclass>(s->new_ref(s->objects_.back().get()));
    }

    static jmethodID JNICALL GetMethodID(JNIEnv* e, jclass cls, const char* name, const char* sig) {
        Env* s = self(e);
        s->entry();
        Object* c = s->deref(cls);
        if (c == nullptr || c->kind != Object::Kind::Class) breach("GetMethodID on a non-class");
        if (c->name == "Stream") {
            if (std::strcmp(name, "read") == 0 && std::strcmp(sig, "([BII)I") == 0) return kRead;
            if (std::strcmp(name, "write") == 0 && std::strcmp(sig, "([BII)V") == 0) return kWrite;
        }
        // Null always comes with an exception pending, so a native that goes on to another checked
        // call without testing the result ends in a breach.
        s->raise("java/lang/NoSuchMethodError");
        return nullptr;
    }

    static jint JNICALL ThrowNew(JNIEnv* e, jclass cls, const char* message) {
        Env* s = self(e);
        // Throwing over a pending exception is a breach too: a native must look with
        // ExceptionCheck first.
        s->entry();
        Object* c = s->deref(cls);
        if (c == nullptr || c->kind != Object::Kind::Class) breach("ThrowNew with a non-class");
        if (message == nullptr) breach("ThrowNew without a message");
        // Only the class name is kept; the message is checked for null and then dropped.
        s->raise(c->name.c_str());
        return 0;
    }

    // Runs without entry(), like the other calls that are allowed while an exception is pending.
    static jboolean JNICALL ExceptionCheck(JNIEnv* e) { return self(e)->pending_ ? JNI_TRUE : JNI_FALSE; }

    static jthrowable JNICALL ExceptionOccurred(JNIEnv* e) {
        Env* s = self(e);
        // The exception stays pending, and the reference returned counts as live until it is
        // deleted.
        return s->pending_ ? static_cast<jthrowable>(s->new_ref(s->pending_)) : nullptr;
    }

    static void JNICALL ExceptionClear(JNIEnv* e) { self(e)->pending_ = nullptr; }

    static void JNICALL DeleteLocalRef(JNIEnv* e, jobject ref) {
        Env* s = self(e);
        if (ref == nullptr) return;
        // A second delete finds nothing to erase, so it is caught here as well as a reference that
        // was never given out.
        if (s->live_.erase(ref) == 0) breach("DeleteLocalRef of a dead reference");
    }

    static jsize JNICALL GetArrayLength(JNIEnv* e, jarray arr) {
        Env* s = self(e);
        s->entry();
        return static_cast<jsize>(s->array(arr)->bytes.size());
    }

    static jbyteArray JNICALL NewByteArray(JNIEnv* e, jsize len) {
        Env* s = self(e);
        s->entry();
        if (len < 0) breach("NewByteArray with a negative length");
        return s->new_array(std::vector<jbyte>(static_cast<size_t>(len)));
    }

    static void JNICALL SetByteArrayRegion(JNIEnv* e, jbyteArray arr, jsize start, jsize len, const jbyte* buf) {
        Env* s = self(e);
        s->entry();
        Object* a = s->array(arr);
        check_region(a, start, len);
        if (len > 0) std::memcpy(a->bytes.data() + start, buf, static_cast<size_t>(len));
    }

    static void JNICALL GetByteArrayRegion(JNIEnv* e, jbyteArray arr, jsize start, jsize len, jbyte* buf) {
        Env* s = self(e);
        s->entry();
        Object* a = s->array(arr);
        check_region(a, start, len);
        if (len > 0) std::memcpy(buf, a->bytes.data() + start, static_cast<size_t>(len));
    }

    // A copy of exactly the array's size, so that the sanitizer sees every access past its end.
    static jbyte* JNICALL GetByteArrayElements(JNIEnv* e, jbyteArray arr, jboolean* is_copy) {
        Env* s = self(e);
        s->entry();
        Object* a = s->array(arr);
        // An empty array still gets one byte, since malloc(0) may return null, which a native
        // would take for a failed call.
        auto* copy = static_cast<jbyte*>(std::malloc(a->bytes.size() ? a->bytes.size() : 1));
        if (!a->bytes.empty()) std::memcpy(copy, a->bytes.data(), a->bytes.size());
        // The copy is recorded together with its array, so releasing it against another array is a
        // breach.
        s->elements_.insert({copy, a});
        if (is_copy) *is_copy = JNI_TRUE;
        return copy;
    }

    static void JNICALL ReleaseByteArrayElements(JNIEnv* e, jbyteArray arr, jbyte* elems, jint mode) {
        Env* s = self(e);
        // There is no entry() here, as elements may be given back with an exception pending. The
        // array's reference must still be live, though, so a native deletes it only after the
        // release.
        Object* a = s->array(arr);
        auto it = s->elements_.find({elems, a});
        if (it == s->elements_.end()) breach("ReleaseByteArrayElements of elements not taken from this array");
        // Mode 0 copies back and frees, JNI_COMMIT copies back and keeps the elements outstanding,
        // and JNI_ABORT frees without copying.
        if (mode != JNI_ABORT && !a->bytes.empty()) std::memcpy(a->bytes.data(), elems, a->bytes.size());
        if (mode != JNI_COMMIT) {
            s->elements_.erase(it);
            std::free(elems);
        }
    }

    static jint call_read(Env* s, jobject obj, jmethodID m, jobject arr, jint off, jint len) {
        s->entry();
        Object* o = s->deref(obj);
        // Comparing the method ID also catches write being called through an int-returning
        // function.
        if (o == nullptr || o->kind != Object::Kind::Stream || m != kRead) breach("read called wrongly");
        Object* a = s->array(arr);
        // Stricter than Java's read, which accepts any part of an array: the script fills the
        // whole vector, so an offset or a shorter length would have no effect on it.
        if (off != 0 || len != static_cast<jint>(a->bytes.size())) breach("read not offered the whole array");
        jint count = 0;
        if (!s->stream_.read(a->bytes, count)) {
            s->raise("java/io/IOException");
            // The 0 means nothing while the exception is pending; the native has to check for the
            // exception before it uses the count.
            return 0;
        }
        return count;
    }

    static void call_write(Env* s, jobject obj, jmethodID m, jobject arr, jint off, jint len) {
        s->entry();
        Object* o = s->deref(obj);
        if (o == nullptr || o->kind != Object::Kind::Stream || m != kWrite) breach("write called wrongly");
        Object* a = s->array(arr);
        // Unlike read, write may be given part of the array, as the last chunk is often shorter
        // than the buffer.
        check_region(a, off, len);
        // The script sees the elements in place, so it must copy what it wants to keep: the native
        // may refill the same array for its next chunk.
        if (!s->stream_.write(a->bytes.data() + off, len)) s->raise("java/io/IOException");
    }

    static jint JNICALL CallIntMethodV(JNIEnv* e, jobject obj, jmethodID m, va_list args) {
        // Each argument is taken in its own statement, because the order in which a call's
        // arguments are evaluated is not fixed and va_arg must follow the Java order: array,
        // offset, length.
        jobject arr = va_arg(args, jobject);
        jint off = va_arg(args, jint);
        jint len = va_arg(args, jint);
        return call_read(self(e), obj, m, arr, off, len);
    }

    static jint JNICALL CallIntMethodA(JNIEnv* e, jobject obj, jmethodID m, const jvalue* args) {
        return call_read(self(e), obj, m, args[0].l, args[1].i, args[2].i);
    }

    static jint JNICALL CallIntMethod(JNIEnv* e, jobject obj, jmethodID m, ...) {
        va_list args;
        va_start(args, m);
        jint r = CallIntMethodV(e, obj, m, args);
        va_end(args);
        return r;
    }

    static void JNICALL CallVoidMethodV(JNIEnv* e, jobject obj, jmethodID m, va_list args) {
        jobject arr = va_arg(args, jobject);
        jint off = va_arg(args, jint);
        jint len = va_arg(args, jint);
        call_write(self(e), obj, m, arr, off, len);
    }

    static void JNICALL CallVoidMethodA(JNIEnv* e, jobject obj, jmethodID m, const jvalue* args) {
        call_write(self(e), obj, m, args[0].l, args[1].i, args[2].i);
    }

    static void JNICALL CallVoidMethod(JNIEnv* e, jobject obj, jmethodID m, ...) {
        va_list args;
        va_start(args, m);
        CallVoidMethodV(e, obj, m, args);
        va_end(args);
    }

    void build_table() {
        // Every entry not set here stays null: a native that calls it crashes at once, which the
        // fuzzer reports with the caller's stack.
        table_.GetObjectClass = GetObjectClass;
        table_.FindClass = FindClass;
        table_.GetMethodID = GetMethodID;
        table_.ThrowNew = ThrowNew;
        table_.ExceptionCheck = ExceptionCheck;
        table_.ExceptionOccurred = ExceptionOccurred;
        table_.ExceptionClear = ExceptionClear;
        table_.DeleteLocalRef = DeleteLocalRef;
        table_.GetArrayLength = GetArrayLength;
        table_.NewByteArray = NewByteArray;
        table_.SetByteArrayRegion = SetByteArrayRegion;
        table_.GetByteArrayRegion = GetByteArrayRegion;
        table_.GetByteArrayElements = GetByteArrayElements;
        table_.ReleaseByteArrayElements = ReleaseByteArrayElements;
        // All three forms are set, since the C++ wrappers in jni.h pass their variadic calls on to
        // the V entry and other callers may use any form.
        table_.CallIntMethod = CallIntMethod;
        table_.CallIntMethodV = CallIntMethodV;
        table_.CallIntMethodA = CallIntMethodA;
        table_.CallVoidMethod = CallVoidMethod;
        table_.CallVoidMethodV = CallVoidMethodV;
        table_.CallVoidMethodA = CallVoidMethodA;
    }

    static inline char read_tag_ = 0;
    static inline char write_tag_ = 0;
    // The addresses of two separate variables serve as method IDs: distinct, never null, and only
    // ever compared.
    static inline const jmethodID kRead = reinterpret_cast<jmethodID>(&read_tag_);
    static inline const jmethodID kWrite = reinterpret_cast<jmethodID>(&write_tag_);

    Holder holder_{};
    // Zeroed before the constructor's body fills it, which is what leaves the unset entries null.
    JNINativeInterface_ table_{};
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<std::unique_ptr<Object*>> refs_;
    std::set<jobject> live_;
    size_t max_live_ = 0;
    std::set<std::pair<jbyte*, Object*>> elements_;
    Stream stream_;
    // Points into objects_, so the exception outlives any reference made to it; null when none is
    // pending.
    Object* pending_ = nullptr;
};

}  // namespace fake_jni

#endif
