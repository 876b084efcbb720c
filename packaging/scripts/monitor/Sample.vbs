' Sample monitoring functions for Orvanta Wardline.
'
' A monitoring function returns True when all is well and False when not,
' and may put a one-line reason into EXPLANATION. Arguments arrive as
' VBScript source: a string argument carries its own double quotes.

' True on Saturday and Sunday.
Function IsWeekend()
    Dim day
    day = Weekday(Date)
    IsWeekend = (day = vbSaturday Or day = vbSunday)
    EXPLANATION = "Today is " & WeekdayName(day)
End Function

' The function the VBScript dialog proposes: always well.
Function OrvWatch()
    OrvWatch = True
End Function
