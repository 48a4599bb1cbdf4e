/*
 * Runs one encryption, signed or not, under the call's signature settings, which have to be in
 * place before the operation starts. Only a failed outcome is passed on to have refused recipients
 * named.
 */
#include "engine/encrypt_operation.h"

OperationOutcome encrypt_data(gpgme_ctx_t ctx, const Encryption& how, gpgme_data_t in, gpgme_data_t out) {
    CallSigning signing(ctx, how.extras);
    if (signing.error()) return {signing.error(), "", ""};
    gpgme_key_t* list = how.recipients.list();
    OperationOutcome outcome = run_operation(ctx, completion::encrypt, [&] {
        return how.sign ? gpgme_op_encrypt_sign_start(ctx, list, how.flags, in, out)
                        : gpgme_op_encrypt_start(ctx, list, how.flags, in, out);
    });
    if (outcome.err) name_refused_recipients(how.naming, ctx, outcome, how.recipients.keys(), how.sign);
    return outcome;
}
