/*
 * Starts imports and exports on the bridge's loop; an import that GPGME calls a success still
 * fails without gpg's closing status line.
 */
#include "engine/key_transfer.h"

OperationOutcome import_keys(gpgme_ctx_t ctx, gpgme_data_t data) {
    return run_operation(ctx, completion::import, [&] { return gpgme_op_import_start(ctx, data); });
}

OperationOutcome export_keys(gpgme_ctx_t ctx, const char* patterns[], gpgme_export_mode_t mode, gpgme_data_t data) {
    return run_operation(ctx, completion::none, [&] { return gpgme_op_export_ext_start(ctx, patterns, mode, data); });
}
