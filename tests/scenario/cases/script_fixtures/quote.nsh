say "unterminated quote
goto "end
:end
say not reached
