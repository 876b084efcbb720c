/*
 * Turns a Unix time into local calendar fields and the zone offset, and renders them in the mail
 * Date header form. Each new MailMessage takes its date from the process clock when it is
 * constructed.
 */
#include "mail/mime_message.h"

#include "platform/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace wdl::mail {

MessageDate MessageDate::Local(int64_t unixSeconds) {
    time_t t = time_t(unixSeconds);
    struct tm tm {};
    localtime_r(&t, &tm);
    MessageDate d;
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.weekday = tm.tm_wday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    long minutes = tm.tm_gmtoff / 60; // east of Greenwich positive
    // Offset in minutes folds into hours * 100 + minutes: a tm_gmtoff of 19800 gives 330 minutes,
    // 5 * 100 + 30 = 530, printed "+0530"; -19800 gives -500 - 30 = -530.
    d.zoneOffset = int(minutes / 60 * 100 + minutes % 60);
    return d;
}

std::string MessageDate::Format() const {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    // (month + 11) % 12 maps month 1 to "Jan" and 12 to "Dec".
    std::snprintf(buf, sizeof buf, "%s, %d %s %04d %d:%02d:%02d %c%04d", kDays[weekday % 7], day,
                  kMonths[(month + 11) % 12], year, hour, minute, second,
                  zoneOffset > 0 ? '+' : '-', std::abs(zoneOffset));
    return buf;
}

MailMessage::MailMessage() : date(MessageDate::Local(Clock::get().now())) {}

} // namespace wdl::mail
