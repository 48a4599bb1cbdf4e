// A minimal "java -jar" for the sanitizer build: the sanitizer runtime is linked into this
// program, so the instrumented library can be loaded into the JVM without LD_PRELOAD (which
// would pass the runtime on to every gpg, gpgconf and gpg-agent that GPGME starts; gpgconf hangs
// under it).
//
//   java_launcher [JVM options...] -jar JAR [program arguments...]
//
// The JVM options are handed to JNI_CreateJavaVM; the main class comes from JAR's manifest. The
// exit status is the program's System.exit status, or 1 when main throws.
#include <jni.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fail(JNIEnv* env, const char* what) {
    std::fprintf(stderr, "java_launcher: %s\n", what);
    if (env != nullptr && env->ExceptionCheck()) env->ExceptionDescribe();
    return 1;
}

// Main-Class of the jar's manifest, read with java.util.jar.
std::string main_class_of(JNIEnv* env, const char* jar) {
    jclass jar_file = env->FindClass("java/util/jar/JarFile");
    if (jar_file == nullptr) return {};
    jmethodID ctor = env->GetMethodID(jar_file, "<init>", "(Ljava/lang/String;)V");
    jmethodID get_manifest = env->GetMethodID(jar_file, "getManifest", "()Ljava/util/jar/Manifest;");
    jclass manifest = env->FindClass("java/util/jar/Manifest");
    jmethodID get_attributes = env->GetMethodID(manifest, "getMainAttributes", "()Ljava/util/jar/Attributes;");
    jclass attributes = env->FindClass("java/util/jar/Attributes");
    jmethodID get_value = env->GetMethodID(attributes, "getValue", "(Ljava/lang/String;)Ljava/lang/String;");
    if (!ctor || !get_manifest || !get_attributes || !get_value) return {};

    jobject file = env->NewObject(jar_file, ctor, env->NewStringUTF(jar));
    if (env->ExceptionCheck() || file == nullptr) return {};
    jobject mf = env->CallObjectMethod(file, get_manifest);
    if (env->ExceptionCheck() || mf == nullptr) return {};
    jobject attrs = env->CallObjectMethod(mf, get_attributes);
    if (env->ExceptionCheck() || attrs == nullptr) return {};
    jstring key = env->NewStringUTF("Main-Class");
    if (key == nullptr) return {};
    auto value = static_cast<jstring>(env->CallObjectMethod(attrs, get_value, key));
    if (env->ExceptionCheck() || value == nullptr) return {};
    const char* chars = env->GetStringUTFChars(value, nullptr);
    std::string out = chars ? chars : "";
    if (chars) env->ReleaseStringUTFChars(value, chars);
    for (char& c : out)
        if (c == '.') c = '/';
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> options;
    const char* jar = nullptr;
    int first_argument = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-jar") == 0 && i + 1 < argc) {
            jar = argv[i + 1];
            first_argument = i + 2;
            break;
        }
        options.emplace_back(argv[i]);
    }
    if (jar == nullptr) return fail(nullptr, "usage: java_launcher [JVM options...] -jar JAR [arguments...]");
    options.push_back(std::string("-Djava.class.path=") + jar);

    std::vector<JavaVMOption> vm_options;
    for (std::string& o : options) vm_options.push_back({o.data(), nullptr});
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(vm_options.size());
    args.options = vm_options.data();
    args.ignoreUnrecognized = JNI_FALSE;

    JavaVM* vm = nullptr;
    void* penv = nullptr;
    if (JNI_CreateJavaVM(&vm, &penv, &args) != JNI_OK) return fail(nullptr, "cannot create the JVM");
    auto* env = static_cast<JNIEnv*>(penv);

    const std::string main_name = main_class_of(env, jar);
    if (main_name.empty()) return fail(env, "no Main-Class in the jar's manifest");
    jclass main_class = env->FindClass(main_name.c_str());
    if (main_class == nullptr) return fail(env, "main class not found");
    jmethodID main_method = env->GetStaticMethodID(main_class, "main", "([Ljava/lang/String;)V");
    if (main_method == nullptr) return fail(env, "no main method");

    jclass string_class = env->FindClass("java/lang/String");
    jobjectArray program_args = env->NewObjectArray(argc - first_argument, string_class, nullptr);
    if (program_args == nullptr) return fail(env, "cannot pass the arguments");
    for (int i = first_argument; i < argc; ++i) {
        jstring arg = env->NewStringUTF(argv[i]);
        if (arg == nullptr) return fail(env, "cannot pass the arguments");
        env->SetObjectArrayElement(program_args, i - first_argument, arg);
    }

    env->CallStaticVoidMethod(main_class, main_method, program_args);
    const int status = env->ExceptionCheck() ? (env->ExceptionDescribe(), 1) : 0;
    // DestroyJavaVM waits for the non-daemon threads, as the java launcher does.
    vm->DestroyJavaVM();
    return status;
}
