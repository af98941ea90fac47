/*
 * Checks the fixed wording CauseText gives each FailureCause in English and Simplified Chinese,
 * and how SecondsText turns milliseconds into seconds. Each table row pairs a cause, built with
 * FailureCause::Of or FailureCause::TimedOut, with both expected texts, and a single loop compares
 * them.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/CauseText.h"

namespace {

TEST(CauseTextTest, EveryKindReadsInBothLanguages)
{
    // Of takes an optional number that appears in the text: a size, a status, an end code or an
    // application number. For the AppList field kinds it takes an AppListField cast to int64_t,
    // which appears as the field's name. TimedOut takes its limit in milliseconds, so 120000 reads
    // as "120 s" and 2500 as "2.5 s". A default-constructed cause reads as empty text in both
    // languages.
    const struct {
        FailureCause cause;
        std::u16string english;
        std::u16string chinese;
    } cases[] = {
        {FailureCause {}, u"", u""},
        {FailureCause::Of(FailureKind::Refused), u"connection refused", u"连接被拒绝"},
        {FailureCause::Of(FailureKind::Unreachable), u"device unreachable", u"无法访问设备"},
        {FailureCause::Of(FailureKind::Reset), u"connection reset by the device", u"连接被设备重置"},
        {FailureCause::Of(FailureKind::Closed), u"connection closed by the device", u"连接被设备关闭"},
        {FailureCause::Of(FailureKind::TooLarge, 16 * 1024 * 1024), u"reply too large (over 16 MiB)",
         u"应答过大（超过 16 MiB）"},
        {FailureCause::Of(FailureKind::Malformed), u"malformed reply", u"应答格式错误"},
        {FailureCause::Of(FailureKind::HttpStatus, 500), u"HTTP status 500", u"HTTP 状态 500"},
        {FailureCause::Of(FailureKind::DeviceEndCode, 7), u"device end code 7", u"设备结束码 7"},
        {FailureCause::Of(FailureKind::DeviceEndCode, -2), u"device end code -2", u"设备结束码 -2"},
        {FailureCause::Of(FailureKind::HeadersTooLarge), u"malformed reply: headers too large",
         u"应答格式错误：头部过大"},
        {FailureCause::Of(FailureKind::PackageChanged), u"the package file changed while it was being sent",
         u"程序包文件在发送过程中被更改"},
        {FailureCause::Of(FailureKind::AppListAmbiguous, 56),
         u"application list not trusted: two entries for application 56",
         u"应用程序列表不可信：应用程序 56 有两个条目"},
        {FailureCause::Of(FailureKind::AppListWrongType, static_cast<int64_t>(AppListField::AppNo)),
         u"application list not trusted: field appNo has the wrong type", u"应用程序列表不可信：字段 appNo 的类型错误"},
        {FailureCause::Of(FailureKind::AppListMissing, static_cast<int64_t>(AppListField::Num)),
         u"application list not trusted: field num is missing", u"应用程序列表不可信：缺少字段 num"},
        {FailureCause::TimedOut(TimeLimit::RequestTimeout, 120000), u"no reply within 120 s (HttpRequestTimeout)",
         u"120 秒内无应答（HttpRequestTimeout）"},
        {FailureCause::TimedOut(TimeLimit::Connect, 60000), u"no connection within 60 s", u"60 秒内未能建立连接"},
        {FailureCause::TimedOut(TimeLimit::Stall, 30000), u"no data for 30 s (the transfer stalled)",
         u"30 秒内无数据（传输停滞）"},
        {FailureCause::TimedOut(TimeLimit::SearchLimit, 2500),
         u"no reply within 2.5 s (limit per device during a search)", u"2.5 秒内无应答（搜索时每台设备的限制）"},
        {FailureCause::TimedOut(TimeLimit::Identification, 5000),
         u"no reply within 5 s (identification by OSTRA and SNMP)", u"5 秒内无应答（通过 OSTRA 和 SNMP 识别）"},
    };
    for (const auto& c : cases) {
        // Failures are tagged with the kind's integer value. Both DeviceEndCode rows share one
        // kind, so only the number in the failing text tells them apart.
        SCOPED_TRACE(static_cast<int>(c.cause.kind));
        EXPECT_TRUE(CauseText(c.cause, Language::English) == c.english);
        EXPECT_TRUE(CauseText(c.cause, Language::SimplifiedChinese) == c.chinese);
    }
}

// Whole seconds print without a decimal point, and other values print with one digit after it.
TEST(CauseTextTest, SecondsShowATenthOnlyWhenThereIsOne)
{
    EXPECT_TRUE(SecondsText(120000) == u"120");
    EXPECT_TRUE(SecondsText(500) == u"0.5");
    // 1249 ms is 1.249 s, shown as "1.2", so only the tenth is kept.
    EXPECT_TRUE(SecondsText(1249) == u"1.2");
    // Zero takes the whole-second form, not "0.0".
    EXPECT_TRUE(SecondsText(0) == u"0");
}

}  // namespace
