/* A C program sending one mail with an attachment through the automation
 * entry point: send_mail HOST PORT FROM TO ATTACHMENT. Prints LastError and
 * exits 0 when the mail went out. */
#include "automation/c_api.h"

#include <stdio.h>
#include <stdlib.h>

/* A negative result is a failure: the code and description are printed and the program exits with
   2. That keeps it apart from exit 1, meaning LastError was nonzero, and exit 3, meaning an
   unknown member was accepted. */
static int check(wdl_hresult hr, const char* what) {
    if (hr < 0) {
        fprintf(stderr, "%s failed: 0x%08x %s\n", what, (unsigned)hr, wdl_error_description());
        exit(2);
    }
    return hr;
}

int main(int argc, char** argv) {
    wdl_object* mail = NULL;
    /* The same array serves both calls: AddTo takes the address and the name "Receiver", and
       AddAttachment then takes only args[0], set to the path. */
    wdl_value args[2];
    int32_t lastError = -99;
    char* version = NULL;

    if (argc != 6) {
        fprintf(stderr, "usage: send_mail HOST PORT FROM TO ATTACHMENT\n");
        return 2;
    }
    check(wdl_create_object("Orvanta.SmtpMail", &mail), "create");
    check(wdl_put_string(mail, "HostName", argv[1]), "HostName");
    check(wdl_put_long(mail, "HostPort", atoi(argv[2])), "HostPort");
    check(wdl_put_string(mail, "FromAddress", argv[3]), "FromAddress");
    check(wdl_put_string(mail, "FromName", "C Program"), "FromName");
    check(wdl_put_string(mail, "Subject", "Sent from C"), "Subject");
    check(wdl_put_string(mail, "Body", "Hello from a C program.\r\nSecond line.\r\n"), "Body");

    args[0].type = WDL_VT_STRING;
    args[0].str = argv[4];
    args[1].type = WDL_VT_STRING;
    args[1].str = "Receiver";
    check(wdl_call(mail, "AddTo", args, 2, NULL), "AddTo");
    args[0].str = argv[5];
    check(wdl_call(mail, "AddAttachment", args, 1, NULL), "AddAttachment");
    check(wdl_call(mail, "Send", NULL, 0, NULL), "Send");

    check(wdl_get_long(mail, "LastError", &lastError), "LastError");
    check(wdl_get_string(mail, "Version", &version), "Version");
    printf("LastError=%d Version=%s\n", lastError, version);
    wdl_free_string(version);

    /* Calling an unknown member must fail. A non-negative result exits with 3 at once. */
    if (wdl_call(mail, "NoSuchMember", NULL, 0, NULL) >= 0) return 3;
    wdl_release(mail);
    /* Exit 0 only when Send left LastError at 0. */
    return lastError == 0 ? 0 : 1;
}
