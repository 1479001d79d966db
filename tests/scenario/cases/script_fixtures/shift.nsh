words %0 %1 %2 %3
shift
words %0 %1 %2 %3
