goto first
:twice
say before the goto: wrong
:first
goto twice
say skipped
:twice
say after the goto
goto Done
say skipped too
:done # a label with a comment
goto tabbed
say skipped again
	:tabbed
goto inloop
for %a in x
:inloop
endfor
say not reached
